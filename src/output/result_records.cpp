#include "output/result_records.hpp"

#include "output/format_line.hpp"

namespace tarven {

namespace {

float decibels(float linear) {
    if (!(linear > 0.0f)) return missing_db;
    return 10.0f * flog10(linear);
}

// sigma_0 matrix pair (linear, dB) from a stokes_mats matrix.
void convert(float w, const Mat4& stokes, FArray2<float, 2, 2>& linear, FArray2<float, 2, 2>& db) {
    for (int q = 1; q <= 2; ++q) {
        for (int p = 1; p <= 2; ++p) {
            linear(p, q) = w * stokes(p, q);
            db(p, q) = decibels(linear(p, q));
        }
    }
}

const std::string continuation(11, ' ');

// Row r of a 4x4 matrix as four E11.4 fields separated by one blank.
LineBuilder& matrix_row(LineBuilder& line, const Mat4& m, int r) {
    line.e(m(r, 1), 11, 4);
    for (int c = 2; c <= 4; ++c) line.x(1).e(m(r, c), 11, 4);
    return line;
}

LineBuilder& phase_triple(LineBuilder& line, const PhaseTriple& t) {
    line.x(3);
    for (int k = 1; k <= 3; ++k) line.f(t(k), 6, 1).x(1);
    return line;
}

void add(RecordLines& record, const LineBuilder& line) {
    record.lines.push_back(line.str());
    if (record.non_finite_line == 0 && line.non_finite_first() != 0) {
        record.non_finite_line = static_cast<int>(record.lines.size());
        record.non_finite_first = line.non_finite_first();
        record.non_finite_last = line.non_finite_last();
    }
}

void add(RecordLines& record, std::string text) { record.lines.push_back(std::move(text)); }

RecordLines one_line(const LineBuilder& line) {
    RecordLines record;
    add(record, line);
    return record;
}

RecordLines sigma_record(const std::string& label, const OutputRecords& out, bool like) {
    const int p1 = 1, q1 = like ? 1 : 2, p2 = 2, q2 = like ? 2 : 1;
    LineBuilder line;
    line.text(label);
    auto pair = [&](const Sigma0::Matrix& db) { line.x(3).f(db(p1, q1), 7, 2).x(2).f(db(p2, q2), 7, 2); };
    pair(out.sigma_0.total_db);  // then the seven terms, all in dB
    for (int m = 1; m <= term_count; ++m) pair(out.sigma_0.term_db(m));
    return one_line(line);
}

RecordLines transmissivity_record(const std::string& label, const Records& r) {
    LineBuilder line;
    line.text(label);
    for (const FArray<TransmissivityMatrix, 2>* t :
         {&r.solution.canopy_ext, &r.crown.layer.ext, &r.trunk.layer.ext}) {
        line.x(3).e((*t)(1)(1, 1), 11, 4).x(1).e((*t)(1)(2, 2), 11, 4);
        line.x(3).e((*t)(2)(1, 1), 11, 4).x(1).e((*t)(2)(2, 2), 11, 4);
    }
    return one_line(line);
}

RecordLines phase_record(const std::string& label, std::initializer_list<const PhaseTriple*> triples) {
    LineBuilder line;
    line.text(label);
    for (const PhaseTriple* t : triples) phase_triple(line, *t);
    return one_line(line);
}

// Four lines, row r of each matrix in groups led by `gap` blanks, then an empty line.
RecordLines matrix_rows_record(const std::string& label, int gap,
                               std::initializer_list<const Mat4*> matrices) {
    RecordLines record;
    for (int row = 1; row <= 4; ++row) {
        LineBuilder line;
        line.text(row == 1 ? label : continuation);
        for (const Mat4* m : matrices) matrix_row(line.x(gap), *m, row);
        add(record, line);
    }
    add(record, "");
    return record;
}

RecordLines polarimetric_record(const std::string& label, const SolutionRecords& s) {
    RecordLines record;
    auto block = [&](const std::string& heading, const std::string& first, int from) {
        add(record, heading);
        for (int row = 1; row <= 4; ++row) {
            LineBuilder line;
            line.text(row == 1 ? first : continuation);
            for (int m = from; m < from + 4; ++m) {
                for (int c = 1; c <= 4; ++c) line.e(s.stokes_mats(m)(row, c), 11, 4).x(1);
                line.x(2);
            }
            add(record, line);
        }
        add(record, "");
    };
    block(LineBuilder()
              .x(32)
              .text("Total")
              .x(38)
              .text("Ground-Crown-Ground")
              .x(35)
              .text("Crown-Ground")
              .x(38)
              .text("Ground-Crown")
              .str(),
          label, 1);
    block(LineBuilder()
              .x(28)
              .text("Direct Crown")
              .x(39)
              .text("Trunk-Ground")
              .x(37)
              .text("Ground-Trunk")
              .x(38)
              .text("Direct Ground")
              .str(),
          continuation, 5);
    return record;
}

RecordLines phase_matrices_record(const std::string& label, const Records& r) {
    const auto& p = r.crown.crown_phase;
    Mat4 trunk_mean;
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 4; ++i) {
            trunk_mean(i, j) = 0.5f * (r.trunk.trunk_phase(3)(i, j) + r.trunk.trunk_phase(4)(i, j));
        }
    }
    return matrix_rows_record(label, 2,
                              {&p(1, crown_slot::total), &p(2, crown_slot::total), &p(3, crown_slot::total),
                               &p(4, crown_slot::total), &trunk_mean});
}

// The ground's specular matrix beside the upward M matrices of the crown and the trunk layer.
RecordLines second_stage_record(const std::string& label, const Records& r) {
    const Mat4& specular = r.ground.r_ground_mats.specular;
    const CMat2& crown = r.crown.layer.mmats(1);
    const CMat2& trunk = r.trunk.layer.mmats(1);
    RecordLines record;
    for (int row = 1; row <= 4; ++row) {
        LineBuilder line;
        line.text(row == 1 ? label : continuation);
        matrix_row(line.x(3), specular, row);
        const CMat2& m = row <= 2 ? crown : trunk;
        const int i = row <= 2 ? row : row - 2;
        line.x(3).e(m(i, 1).real(), 11, 4).x(1).e(m(i, 1).imag(), 11, 4);
        line.x(1).e(m(i, 2).real(), 11, 4).x(1).e(m(i, 2).imag(), 11, 4);
        add(record, line);
    }
    add(record, "");
    return record;
}

}  // namespace

void format_output(const SweepState& sweep, const SolutionRecords& solution, OutputRecords& output) {
    const float w = (4.0f * pi) * sweep.radar.mu;
    Sigma0& sigma = output.sigma_0;
    for (int m = 1; m <= term_count; ++m)
        convert(w, solution.stokes_mats(m + 1), sigma.term(m), sigma.term_db(m));
    convert(w, solution.stokes_mats(1), sigma.total, sigma.total_db);
}

RecordLines result_record(OutputContent content, const std::string& label, const Records& r) {
    const SolutionRecords& s = r.solution;
    switch (content) {
        case OutputContent::sigma_like: return sigma_record(label, r.output, true);
        case OutputContent::sigma_cross: return sigma_record(label, r.output, false);
        case OutputContent::transmissivity: return transmissivity_record(label, r);
        case OutputContent::phase_terms:
            return phase_record(label, {&s.phase_diff_mats(1), &s.phase_diff_mats(2), &s.phase_diff_mats(3),
                                        &s.phase_diff_mats(4), &s.phase_diff_mats(5), &s.phase_diff_mats(6),
                                        &s.phase_diff_mats(7), &s.phase_diff_mats(8)});
        case OutputContent::phase_crown:
            return phase_record(label,
                                {&r.crown.layer.prop_p(1), &r.crown.layer.prop_p(2), &s.a_phase_diffs(1),
                                 &s.a_phase_diffs(2), &s.a_phase_diffs(3), &s.a_phase_diffs(4)});
        case OutputContent::phase_trunk:
            return phase_record(label, {&r.ground.grnd_p_diff.backscatter, &r.ground.grnd_p_diff.specular,
                                        &r.trunk.layer.prop_p(1), &r.trunk.layer.prop_p(2),
                                        &r.trunk.trunk_spec_p(1), &r.trunk.trunk_spec_p(2)});
        case OutputContent::polarimetric: return polarimetric_record(label, s);
        case OutputContent::phase_matrices: return phase_matrices_record(label, r);
        case OutputContent::kappa_matrices:
            return matrix_rows_record(label, 3,
                                      {&r.trunk.layer.kappa(1), &r.trunk.layer.kappa(2),
                                       &r.crown.layer.kappa(1), &r.crown.layer.kappa(2)});
        case OutputContent::transmissivity_matrices:
            return matrix_rows_record(label, 3,
                                      {&s.canopy_ext(1), &r.trunk.layer.ext(1), &r.crown.layer.ext(1)});
        case OutputContent::second_stage: return second_stage_record(label, r);
    }
    return {};
}

}  // namespace tarven
