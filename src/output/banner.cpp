/*
 * Prints the program's title box through the console, one call per row; the strings share one
 * width, so a changed text needs its blanks adjusted to keep the right border straight.
 */
#include "output/banner.hpp"

namespace tarven {

void logo(Console& console) {
    console.line(" ****************************************************************");
    console.line(" *  TARVEN -- polarimetric radar backscatter of a forest stand  *");
    console.line(" *  first-order radiative transfer, crown and trunk layers      *");
    console.line(" *  over ground                                                 *");
    console.line(" *  Version 1.5, December 2026, by the TARVEN developers        *");
    console.line(" ****************************************************************");
}

}  // namespace tarven
