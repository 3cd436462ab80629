#!/usr/bin/env python3
"""bindings/check_kernels.py against the sources as they are (no difference)
and against each fault of the table below, injected into the text it reads:
every one must be reported.  Standard library only."""
import copy
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "bindings"))
import check_kernels  # noqa: E402

# (source, text, replaced by, a part of the report it must give)
FAULTS = [
    # A wrong factor or offset of a practical unit.
    ("calls", "HectopascalToPa = 100.0;", "HectopascalToPa = 1000.0;", "HectopascalToPa = 1000.0"),
    ("calls", "CelsiusToKelvin = 273.15;", "CelsiusToKelvin = 273.16;", "CelsiusToKelvin = 273.16"),
    # An export's body converting a practical unit with another constant.
    ("calls", "rh * PercentToFraction,", "rh * HectopascalToPa,", "DensityAir2 does not convert rh"),
    # The ufuncs: conversions swapped, a kernel output swapped, arguments of
    # the LFE kernel swapped, a vector path dropped, the loop of another
    # export run under a function's name.
    ("ufuncs", "conv[nin] = {HPA, DEGC, PCT}", "conv[nin] = {HPA, PCT, DEGC}", "KDensityAir2 converts"),
    ("ufuncs", "o[0], nullptr, nullptr);", "nullptr, o[0], nullptr);", "KNozzleQvPtb writes"),
    ("ufuncs", "mode,\n                        c[8], c[9],", "mode,\n                        c[9], c[8],",
     "LFELoop passes"),
    ("ufuncs", "bd::ViscosityHumAir(m, c[0], c[1], c[2], c[3], o[0]);",
     "bd::ViscosityHumAir(m, c[0], c[1], c[1], c[3], o[0]);", "KViscosityHumAirKwh passes"),
    ("ufuncs", "bd::DensityAirH(m,", "bd::DensityAir(m,", "KDensityAirH calls the kernel DensityAir"),
    ("ufuncs", "static constexpr bool vector = true;", "static constexpr bool vector = false;",
     "KDensityAir has vector = false"),
    ("ufuncs", "{KernelLoop<KDensityAir2>}", "{KernelLoop<KDensityAir>}", "density_air2 runs KernelLoop<KDensityAir>"),
    # The tool: the block of the SI export under the practical one's name,
    # two columns swapped, a conversion with the wrong constant.
    ("blocks", '{"DensityAir2", density_air2}', '{"DensityAir2", density_air}',
     "density_air converts p (hPa) with None"),
    ("blocks", "in[Q_Th], in[Q_rhh]", "in[Q_rhh], in[Q_Th]", "viscosity_hum_air_h passes"),
    ("blocks", "times(in[Q_rh], calls::PercentToFraction, rh), result(out[0], n));\n    all_ok(n, status);\n}\n\nvoid density_air_h",
     "times(in[Q_rh], calls::HectopascalToPa, rh), result(out[0], n));\n    all_ok(n, status);\n}\n\nvoid density_air_h",
     "density_air2 converts rh (%)"),
    ("blocks", "in[Q_s], in[Q_d]", "in[Q_d], in[Q_s]", "lfe_qall passes"),
    # The table itself changed, the code not.
    ("table", None, None, "KNozzleQnPtb passes"),
]


def nozzle_qn_normal_state_dropped(table):
    e = next(e for e in table["exports"] if e["name"] == "NozzleQnPTB")
    e["kernel"]["args"][3:6] = ["p", "T", "rh"]


class CheckKernels(unittest.TestCase):
    def setUp(self):
        self.src = check_kernels.sources()

    def test_sources_agree_with_the_table(self):
        self.assertEqual(check_kernels.check(self.src), [])

    def test_each_injected_fault_is_reported(self):
        for source, old, new, report in FAULTS:
            with self.subTest(source=source, fault=new or report):
                src = copy.deepcopy(self.src)
                if source == "table":
                    nozzle_qn_normal_state_dropped(src["table"])
                else:
                    self.assertIn(old, src[source], "the fixture no longer matches the source")
                    src[source] = src[source].replace(old, new, 1)
                errors = check_kernels.check(src)
                self.assertTrue(any(report in e for e in errors), f"not reported: {report!r}; got {errors}")


if __name__ == "__main__":
    unittest.main()
