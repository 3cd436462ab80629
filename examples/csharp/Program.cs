// Program.cs - a first program against Kavlon.dll: the density of moist air,
// the flows of the example nozzle and of the example laminar flow element
// (examples/README.md), each printed with the digits that give back the
// double ("R"), and a status error caught as KavlonException.
using System;
using System.Globalization;

static class Program
{
    static string R(double x) => x.ToString("R", CultureInfo.InvariantCulture);

    static int Main()
    {
        // 1013.25 hPa, 20 degC, 50 %rh: the practical-unit export.
        double rho = Kavlon.Checked.DensityAir2(1013.25, 20.0, 50.0);
        Console.WriteLine("rho " + R(rho) + " kg/m3");

        // The same state in SI units (Pa, K, fraction) through the nozzle:
        // K = 12.4983 m3/h and k = 3.6e-9 1/Pa; normal state 101325 Pa,
        // 273.15 K, dry.  Qv and Qn come in K's unit (m3/h), Qm in kg/h.
        Kavlon.Checked.NozzleQallPTB(101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 12.4983, 3.6e-9,
                                     out double qv, out double qm, out double qn);
        Console.WriteLine("nozzle Qv " + R(qv) + " m3/h, Qm " + R(qm) + " kg/h, Qn " + R(qn) + " m3/h");

        // The laminar flow element of the example run at 250 Pa: mode 1,
        // s = 1e-12, d = 1, c0..c3; results in m3/s and kg/s.
        Kavlon.Checked.LFEQall(250.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 1, 1e-12, 1.0, 0.0312,
                               119.84, -2.137, 0.352, out double lqv, out double lqm, out double lqn);
        Console.WriteLine("lfe Qv " + R(lqv) + " m3/s, Qm " + R(lqm) + " kg/s, Qn " + R(lqn) + " m3/s");

        // A calibration mode that is neither 0 nor 1: the export returns
        // StatusLFEModeInvalid (-400) and Kavlon.Checked throws.
        try
        {
            Kavlon.Checked.LFEQall(250.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 2, 1e-12, 1.0, 0.0312,
                                   119.84, -2.137, 0.352, out _, out _, out _);
            Console.WriteLine("mode 2 was accepted");
            return 1;
        }
        catch (Kavlon.KavlonException e)
        {
            Console.WriteLine("mode 2: " + e.Function + " status " + e.Status);
        }
        return 0;
    }
}
