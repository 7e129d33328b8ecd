// The server from JScript: run in the PNG suite's folder, with the path of a file whose image
// data cannot be decoded as the argument.
var failures = 0;
function check(ok, what) {
    if (!ok) {
        failures++;
        WScript.Echo("FAIL: " + what);
    }
}

var o = new ActiveXObject("Orvane.cPNG");
check(o.Width === 0 && o.Height === 0 && o.BitDepth === 0 && o.ColorType === 0,
      "a new object reads 0");
check(o.Interlaced === false, "Interlaced is false");

var r = o.LoadFile("basn6a08.png");
check(r === 0, "LoadFile with a literal gives " + r);
check(o.Width === 32 && o.BitDepth === 8 && o.ColorType === 6, "its properties");

var f = "basi0g04.png";
r = o.LoadFile(f);
check(r === 0, "LoadFile with a variable gives " + r);
check(o.Interlaced === true && typeof o.Interlaced === "boolean", "Interlaced is true");
check(o.BitDepth === 4 && o.ColorType === 0, "its properties");

check(o.LoadFile("no-such-file.png") === 1, "a missing file gives pngeFileNotFound");

o.DrawToDC(0, 0, 0);
try {
    o.DrawToDC(1e12, 0, 0);
    check(false, "a device context beyond a Long's range throws");
} catch (e) {
    check((e.number >>> 0) === 0x8002000A, "an overflow, not " + (e.number >>> 0).toString(16));
}

try {
    o.LoadFile(WScript.Arguments(0));
    check(false, "a decoding failure throws");
} catch (e) {
    check((e.number >>> 0) === 0x80040201, "the error number is " + (e.number >>> 0).toString(16));
    check(e.description.indexOf("inflate") >= 0, "with the server's message: " + e.description);
}
check(o.Width === 8 && o.ColorType === 0, "the header is the new file's");

WScript.Echo("done " + failures);
WScript.Quit(failures);
