' The server from VBScript: run in the PNG suite's folder, with the path of a file whose image
' data cannot be decoded as the argument.
Option Explicit
Dim failures
failures = 0
Sub Check(ok, what)
    If Not ok Then
        failures = failures + 1
        WScript.Echo "FAIL: " & what
    End If
End Sub

Dim o, r, f, number, description
Set o = CreateObject("Orvane.cPNG")
Check o.Width = 0 And o.Height = 0 And o.BitDepth = 0 And o.ColorType = 0, "a new object reads 0"
Check TypeName(o.Interlaced) = "Boolean" And o.Interlaced = False, "Interlaced is False"

r = o.LoadFile("basn2c16.png")
Check r = 0, "LoadFile with a literal gives " & r
Check o.Width = 32 And o.Height = 32 And o.BitDepth = 16 And o.ColorType = 2, "its properties"

f = "basi3p08.png"
r = o.LoadFile(f)
Check r = 0, "LoadFile with a variable gives " & r
Check f = "basi3p08.png", "the variable is unchanged"
Check o.Interlaced = True And CInt(o.Interlaced) = -1, "Interlaced is True (-1)"
Check o.BitDepth = 8 And o.ColorType = 3, "its properties"

Check o.LoadFile("no-such-file.png") = 1, "a missing file gives pngeFileNotFound"
Check o.BitDepth = 8 And o.ColorType = 3, "and changes nothing"

o.DrawToDC 0, 0, 0
Call o.DrawToDC(0, 10, 20)

On Error Resume Next
r = o.LoadFile(WScript.Arguments(0))
number = Err.Number
description = Err.Description
Err.Clear
On Error GoTo 0
Check number = &H80040201, "a decoding failure is a script error, number " & Hex(number)
Check InStr(description, "inflate") > 0, "with the server's message: " & description
Check o.Width = 8 And o.ColorType = 0, "the header is the new file's"

WScript.Echo "done " & failures
WScript.Quit failures
