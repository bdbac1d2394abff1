#include <pybind11/stl.h>

#include "bindings.hpp"
#include "deck/deck_edit.hpp"
#include "ground/surface_models.hpp"
#include "input/quantity_names.hpp"
#include "records/variables.hpp"

namespace py = pybind11;

namespace tarven::python {

namespace {

py::tuple value_tuple(const QuantityValue& v) {
    const char* kind = v.kind == QuantityValue::Kind::single  ? "single"
                       : v.kind == QuantityValue::Kind::range ? "range"
                                                              : "table";
    return py::make_tuple(kind, v.start, v.stop, v.step, v.values);
}

py::tuple place_tuple(const DeckPlace& p) { return py::make_tuple(p.file, p.line, p.first, p.last); }

py::dict problem_dict(const DeckProblem& p) {
    py::dict d;
    d["severity"] = p.severity;
    d["file"] = p.file.empty() ? py::object(py::none()) : py::object(py::str(p.file));
    d["line"] = p.line == 0 ? py::object(py::none()) : py::object(py::int_(p.line));
    d["columns"] = p.first == 0 ? py::object(py::none()) : py::object(py::make_tuple(p.first, p.last));
    d["variable"] = p.variable;
    d["key"] = p.variable == 0 ? py::object(py::none()) : py::object(py::str(quantity_name(p.variable).key));
    d["field"] = p.field;
    d["subject"] = p.subject;
    d["value"] = p.value ? py::object(py::str(*p.value)) : py::object(py::none());
    d["message"] = p.message;
    d["text"] = p.text;
    return d;
}

py::list problem_list(const std::vector<DeckProblem>& problems) {
    py::list out;
    for (const DeckProblem& p : problems) out.append(problem_dict(p));
    return out;
}

QuantityValue single_value(const std::string& value) {
    QuantityValue v;
    v.start = value;
    return v;
}

}  // namespace

void bind_deck(py::module_& m) {
    static py::exception<DeckError> deck_error(m, "DeckError", PyExc_ValueError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const DeckError& e) {
            PyErr_SetString(deck_error.ptr(), e.what());
        } catch (const Stop& stop) {
            PyErr_SetString(deck_error.ptr(), stop_text(stop).c_str());
        }
    });

    py::list names;
    for (int j = 1; j <= variable_count; ++j) {
        const QuantityName& n = quantity_name(j);
        const SweptVariable& v = swept_variable(j);
        names.append(py::make_tuple(n.key, n.long_name, n.units, v.name, v.unit));
    }
    m.attr("quantity_names") = names;

    py::dict models;
    for (const SurfaceModel& s : surface_models) models[py::int_(s.code)] = std::string(s.key);
    m.attr("surface_models") = models;

    m.def("range_count", &range_value_count, py::arg("start"), py::arg("stop"), py::arg("step"),
          "The number of values of a range by the program's counting rule (decimal texts).");
    m.def("canonical_decimal", &canonical_decimal, py::arg("text"));
    m.def("real_field_text", &real_field_text, py::arg("decimal"), py::arg("width"));

    py::class_<EditableDeck>(m, "DeckModel", "A deck held in memory, edited field by field")
        .def_static(
            "read", [](const std::string& dir) { return EditableDeck::read(dir); }, py::arg("dir"))
        .def("files",
             [](const EditableDeck& d) {
                 py::dict out;
                 for (const auto& [name, content] : d.files()) out[py::str(name)] = py::bytes(content);
                 return out;
             })
        .def("present", &EditableDeck::present)
        .def("absence", &EditableDeck::absence)
        .def("value", [](const EditableDeck& d, int j) { return value_tuple(d.value(j)); })
        .def("place", [](const EditableDeck& d, int j) { return place_tuple(d.place(j)); })
        .def("level", &EditableDeck::level)
        .def("set_level", &EditableDeck::set_level)
        .def("set_single",
             [](EditableDeck& d, int j, const std::string& v) { d.set_value(j, single_value(v)); })
        .def("set_range",
             [](EditableDeck& d, int j, const std::string& a, const std::string& b, const std::string& c) {
                 QuantityValue v;
                 v.kind = QuantityValue::Kind::range;
                 v.start = a;
                 v.stop = b;
                 v.step = c;
                 d.set_value(j, v);
             })
        .def("set_table",
             [](EditableDeck& d, int j, const std::vector<std::string>& values) {
                 QuantityValue v;
                 v.kind = QuantityValue::Kind::table;
                 v.values = values;
                 d.set_value(j, v);
             })
        .def("code", &EditableDeck::code)
        .def("code_place",
             [](const EditableDeck& d, const std::string& name) -> py::object {
                 const auto p = d.code_place(name);
                 return p ? py::object(place_tuple(*p)) : py::object(py::none());
             })
        .def("set_codes", &EditableDeck::set_codes)
        .def("soil_bulk_density", &EditableDeck::soil_bulk_density)
        .def("set_soil_bulk_density", &EditableDeck::set_soil_bulk_density)
        .def("size_distribution",
             [](const EditableDeck& d, const std::string& name) -> py::object {
                 const auto v = d.size_distribution(name);
                 if (!v) return py::none();
                 const char* form = v->form == SizeForm::histogram ? "histogram" : "lognormal";
                 return py::make_tuple(form, v->spread, v->classes);
             })
        .def("set_size_distribution",
             [](EditableDeck& d, const std::string& name, const std::optional<std::string>& form,
                const std::string& spread, const std::vector<std::array<std::string, 3>>& classes) {
                 if (!form) return d.set_size_distribution(name, std::nullopt);
                 SizeDistributionValue v;
                 v.form = *form == "histogram" ? SizeForm::histogram : SizeForm::lognormal;
                 v.spread = spread;
                 v.classes = classes;
                 d.set_size_distribution(name, v);
             })
        .def("write", [](const EditableDeck& d, const std::string& dir) { d.write(dir); })
        .def("check", [](const EditableDeck& d) {
            const DeckCheck c = d.check();
            return py::make_tuple(problem_list(c.warnings), problem_list(c.errors), c.refusal);
        });
}

}  // namespace tarven::python
