Attribute VB_Name = "KavlonExample"
' KavlonExample.bas - a worksheet that computes with Kavlon.dll, for Excel.
' Needs the module Kavlon (bindings\vba\Kavlon.bas) in the same workbook.
' Step by step: examples\vba\README.md.
'
'   =KavlonDensity(A2; B2; C2)    in a cell: density in kg/m3 of moist air at
'                                 p in hPa, t in degC, rh in %
'   =KavlonViscosity(B2; C2; A2)  dynamic viscosity of humid air in Pa s
'   Macro FillExample             writes a small table of states and results
'                                 into the active sheet
'
' A cell function returns #VALUE! (CVErr(xlErrValue)) where the export
' returns a status other than StatusOk; the macro stops with the status
' named (KavlonCheck).
Option Explicit

' Density of moist air after CIPM-81, in practical units (hPa, degC, %).
Public Function KavlonDensity(ByVal p_hPa As Double, ByVal t_C As Double, ByVal rh_pct As Double) As Variant
    Dim rho As Double
    If DensityAir2(p_hPa, t_C, rh_pct, rho) = StatusOk Then
        KavlonDensity = rho
    Else
        KavlonDensity = CVErr(xlErrValue)
    End If
End Function

' Dynamic viscosity of humid air, in practical units (degC, %, hPa).
Public Function KavlonViscosity(ByVal t_C As Double, ByVal rh_pct As Double, ByVal p_hPa As Double) As Variant
    Dim eta As Double
    If ViscosityHumAirKW2(p_hPa, t_C, rh_pct, eta) = StatusOk Then
        KavlonViscosity = eta
    Else
        KavlonViscosity = CVErr(xlErrValue)
    End If
End Function

' Writes three states and their density, viscosity and the flows of the
' example laminar flow element at 250 Pa (examples\README.md) from A1 on.
Public Sub FillExample()
    Dim ws As Worksheet, r As Long, rho As Double, eta As Double
    Dim Qv As Double, Qm As Double, Qn As Double
    Dim states As Variant
    states = Array(Array(1013.25, 20#, 50#), Array(980#, 15#, 30#), Array(1030#, 25#, 70#))
    Set ws = ActiveSheet
    ws.Range("A1:H1").Value = Array("p [hPa]", "t [degC]", "rh [%]", "rho [kg/m3]", "eta [Pa s]", _
                                    "Qv [m3/s]", "Qm [kg/s]", "Qn [m3/s]")
    For r = 0 To UBound(states)
        Dim p As Double, t As Double, rh As Double
        p = states(r)(0): t = states(r)(1): rh = states(r)(2)
        KavlonCheck DensityAir2(p, t, rh, rho), "DensityAir2"
        KavlonCheck ViscosityHumAirKW2(p, t, rh, eta), "ViscosityHumAirKW2"
        ' LFEQall takes SI units: Pa, K, fraction; normal state 1013.25 hPa, 0 degC, dry.
        KavlonCheck LFEQall(250#, p * 100#, t + 273.15, rh * 0.01, 101325#, 273.15, 0#, 1, 1E-12, 1#, _
                            0.0312, 119.84, -2.137, 0.352, Qv, Qm, Qn), "LFEQall"
        ws.Cells(r + 2, 1).Resize(1, 8).Value = Array(p, t, rh, rho, eta, Qv, Qm, Qn)
    Next r
    ws.Range("D:H").NumberFormat = "0.000000E+00"
End Sub
