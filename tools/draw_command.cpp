// orvane draw FILE OUT.bmp [--canvas WxH] [--at X,Y] [--background RRGGBB|checker]: the image
// drawn on a canvas of the software device, over a solid colour or a checkerboard, saved as a
// 24-bit BMP file.
#include <memory>
#include <new>

#include "platform/soft_device.h"
#include "tools/command.h"
#include "tools/decode_switches.h"
#include "tools/draw_options.h"
#include "tools/exit_status.h"
#include "tools/input.h"
#include "tools/load_report.h"
#include "tools/messages.h"
#include "tools/output_target.h"

namespace orvane::tool {

namespace {

// The checkerboard: grey and white squares of 8 pixels, grey in the top-left corner.
constexpr std::int32_t kCheckerSquare = 8;
constexpr soft::Pixel kCheckerGrey = soft::MakePixel(0xC0, 0xC0, 0xC0);
constexpr soft::Pixel kCheckerWhite = soft::MakePixel(0xFF, 0xFF, 0xFF);

struct DrawOptions {
    std::string file;
    std::string output;
    // Empty stands for the image's own size, known only after the load.
    std::string canvas;
    // The validators see only values given on the command line, so this default and the next must
    // themselves be texts their parsers accept: RunDraw dereferences the results untested.
    std::string at = "0,0";
    std::string background = "checker";
    bool force = false;
    DecodeSwitches decode;
};

// Parses the option texts again, loads the image, picks the canvas size, then fills, draws and
// saves in that order. The output is checked before the load, so a refused target costs no
// decoding.
int RunDraw(const DrawOptions& options, const ToolSettings& settings) {
    // The option texts were checked while parsing.
    const Position at = *ParsePosition(options.at);
    // Dereferenced without a test because AddDrawOptions validates with the same parser; an empty
    // optional here would be undefined behaviour.
    const Background background = *ParseBackground(options.background);
    const std::string refusal = OutputRefusal(options.file, options.output, options.force);
    if (!refusal.empty()) {
        Complain(refusal + "; nothing was written");
        return kExitCantCreate;
    }

    cPNG png;
    const LoadReport report = LoadInput(png, options.file, options.decode, settings);
    if (report.result != pngeSucceeded) {
        return ReportFailure(options.file, report);
    }
    const PNGBITMAP& bitmap = png.Bitmap();
    // Success alone does not promise pixels: an interlaced image loaded without --interlaced
    // arrives here with empty Bits.
    if (bitmap.Bits.empty()) {
        return ReportNoPixels(options.file, png, "draw", options.output);
    }
    const std::string output = DisplayOutputName(options.output);
    CanvasSize canvas{bitmap.Header.biWidth, bitmap.Header.biHeight};
    if (options.canvas.empty()) {
        // The image's own size is the canvas, unless the device cannot have one so large.
        const std::string problem = CanvasLimitProblem(canvas);
        // Parsing could not make this check, since the image's size was unknown then. It comes
        // before the surface is made, so the message can name the limit and suggest --canvas
        // instead of reporting a lack of memory.
        if (!problem.empty()) {
            Complain(DisplayName(options.file) + ": the image's size as a canvas: " + problem +
                     "; give a smaller --canvas; " + output + " was not written");
            return kExitUsage;
        }
    } else {
        // Has a value because CanvasProblem, the validator of --canvas, applies the same two tests
        // as ParseCanvas.
        canvas = *ParseCanvas(options.canvas);
    }
    try {
        soft::SurfaceDC dc(canvas.width, canvas.height);
        // Memory can run out in two ways, a surface that tests false or a bad_alloc thrown
        // anywhere in this block; both end in the same exit status.
        if (!dc) {
            Complain("not enough memory for a canvas of " + std::to_string(canvas.width) + "x" +
                     std::to_string(canvas.height) + "; " + output + " was not written");
            return kExitOutOfMemory;
        }
        // The background must be filled before the image is drawn; filled afterwards, it would
        // cover the image.
        if (background.checker) {
            soft::FillChecker(dc.hdc(), kCheckerSquare, kCheckerGrey, kCheckerWhite);
        } else {
            soft::Fill(dc.hdc(), background.rgb);
        }
        // The position may be negative, which puts the image's corner left of or above the canvas.
        png.DrawToDC(dc.hdc(), at.x, at.y);
        std::string failure;
        if (!soft::SaveBmp(dc.hdc(), options.output, failure)) {
            Complain(output + ": cannot be written: " + failure);
            return kExitCantCreate;
        }
    } catch (const std::bad_alloc&) {
        Complain("out of memory while drawing; " + output + " was not written");
        return kExitOutOfMemory;
    }
    return 0;
}

// A validator from a parser: the text is accepted when the parser gives a value.
template <typename Parse>
CLI::Validator Accepts(Parse parse, const std::string& what) {
    // The parsed value is dropped here and parsed again in RunDraw. The lambda copies parse and
    // what because the validator outlives this call. With "X,Y" as what, the text 5 gives:
    // expected X,Y, got "5".
    return CLI::Validator(
        [parse, what](std::string& text) {
            return parse(text) ? std::string{} : "expected " + what + ", got \"" + text + "\"";
        },
        what);
}

Command AddDrawOptions(CLI::App& app, SharedSettings settings) {
    auto options = std::make_shared<DrawOptions>();
    app.add_option("FILE", options->file, "the PNG file to load (- for standard input)")
        ->required();
    app.add_option("OUT.bmp", options->output,
                   "the 24-bit BMP file to write (- for standard output)")
        ->required();
    // Uses CanvasProblem rather than Accepts, so that a well-formed size over the limit is told
    // the limit and not merely the expected form.
    app.add_option("--canvas", options->canvas, "canvas size (default: the image's)")
        ->check(CLI::Validator([](std::string& text) { return CanvasProblem(text); }, "WxH"));
    app.add_option("--at", options->at, "the image's top-left corner on the canvas (default 0,0)")
        ->check(Accepts(ParsePosition, "X,Y"));
    app.add_option("--background", options->background,
                   "a colour, or grey and white squares of 8 pixels (default: checker)")
        ->check(Accepts(ParseBackground, "RRGGBB|checker"));
    AddForceSwitch(app, options->force);
    AddDecodeSwitches(app, options->decode);
    // The options are dereferenced when the command runs, not when the lambda is made, so RunDraw
    // sees the values the parser stored in between.
    return Command{&app, [options, settings] { return RunDraw(*options, *settings); }};
}

} // namespace

Subcommand DrawSubcommand() {
    return {"draw",
            "Load FILE, draw it on a canvas over a background and save the canvas as OUT.bmp",
            AddDrawOptions};
}

} // namespace orvane::tool
