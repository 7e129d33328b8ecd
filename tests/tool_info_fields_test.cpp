// orvane info shows the decoded fields of the ancillary chunks: every suite file's, against a
// table of what the files hold (the values agree with pngcheck -v where it prints them).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "support/png_writer.h"
#include "support/suite_dir.h"
#include "support/tool_runner.h"

namespace orvane {
namespace {

using json = nlohmann::ordered_json;
using test::Quote;

// One row of the table below. EverySuiteFileAgainstTheTable reads the rows twice: first to look up
// what the tool printed, then to make sure that each row was met. A decoded chunk without a row
// fails the test, and so does a row whose chunk is not shown, so a change in what the tool decodes
// needs a matching change in the table.
struct Expected {
    // The bare file name without its directory, because the test strips the path the tool reports
    // before looking it up. A row for a name that begins with x could not be met, since those
    // files are left out of the run.
    const char* file;
    // The chunk type followed by a number that counts within that type, starting at 1. In
    // ctzn0g04.png the two tEXt chunks are tEXt1 and tEXt2, and the zTXt chunks after them start
    // again at zTXt1. File and key together must be unique in the table: a second row with the
    // same pair would replace the first in the lookup map.
    const char* key;
    const char* fields; ///< as JSON
};

// Every decoded chunk of the suite but gAMA, whose gamma the file names give (below). The
// suite's own texts are quoted as JSON, a few letters as escapes.
const Expected
    kExpected
        [] =
            {
                {"basi3p02.png", "sBIT1", R"json({"significantBits": [1, 1, 1]})json"},
                {"basi3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"basn3p02.png", "sBIT1", R"json({"significantBits": [1, 1, 1]})json"},
                {"basn3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"bgbn4a08.png", "bKGD1", R"json({"gray": 0})json"},
                {"bggn4a16.png", "bKGD1", R"json({"gray": 43908})json"},
                {"bgwn6a08.png", "bKGD1", R"json({"red": 255, "green": 255, "blue": 255})json"},
                {"bgyn6a16.png", "bKGD1", R"json({"red": 65535, "green": 65535, "blue": 0})json"},
                {"ccwn2c08.png", "cHRM1",
                 R"json({"whiteX": 0.3127, "whiteY": 0.329, "redX": 0.64, "redY": 0.33, "greenX": 0.3, "greenY": 0.6, "blueX": 0.15, "blueY": 0.06})json"},
                {"ccwn3p08.png", "cHRM1",
                 R"json({"whiteX": 0.3127, "whiteY": 0.329, "redX": 0.64, "redY": 0.33, "greenX": 0.3, "greenY": 0.6, "blueX": 0.15, "blueY": 0.06})json"},
                {"cdfn2c08.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"cdfn2c08.png", "pHYs1", R"json({"x": 1, "y": 4, "unit": "unknown"})json"},
                {"cdhn2c08.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"cdhn2c08.png", "pHYs1", R"json({"x": 4, "y": 1, "unit": "unknown"})json"},
                {"cdsn2c08.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"cdsn2c08.png", "pHYs1", R"json({"x": 1, "y": 1, "unit": "unknown"})json"},
                {"cdun2c08.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"cdun2c08.png", "pHYs1", R"json({"x": 1000, "y": 1000, "unit": "metre"})json"},
                {"ch1n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"ch1n3p04.png", "hIST1", R"json({"entries": 15})json"},
                {"ch2n3p08.png", "hIST1", R"json({"entries": 256})json"},
                {"cm0n0g04.png", "tIME1",
                 R"json({"year": 2000, "month": 1, "day": 1, "hour": 12, "minute": 34, "second": 56, "utc": "2000-01-01T12:34:56Z"})json"},
                {"cm7n0g04.png", "tIME1",
                 R"json({"year": 1970, "month": 1, "day": 1, "hour": 0, "minute": 0, "second": 0, "utc": "1970-01-01T00:00:00Z"})json"},
                {"cm9n0g04.png", "tIME1",
                 R"json({"year": 1999, "month": 12, "day": 31, "hour": 23, "minute": 59, "second": 59, "utc": "1999-12-31T23:59:59Z"})json"},
                {"cs3n2c16.png", "sBIT1", R"json({"significantBits": [13, 13, 13]})json"},
                {"cs3n3p08.png", "sBIT1", R"json({"significantBits": [3, 3, 3]})json"},
                {"cs5n2c08.png", "sBIT1", R"json({"significantBits": [5, 5, 5]})json"},
                {"cs5n3p08.png", "sBIT1", R"json({"significantBits": [5, 5, 5]})json"},
                {"ct1n0g04.png", "tEXt1", R"json({"keyword": "Title", "text": "PngSuite"})json"},
                {"ct1n0g04.png", "tEXt2",
                 R"json({"keyword": "Author", "text": "Willem A.J. van Schaik\n(willem@schaik.com)"})json"},
                {"ct1n0g04.png", "tEXt3",
                 R"json({"keyword": "Copyright", "text": "Copyright Willem van Schaik, Singapore 1995-96"})json"},
                {"ct1n0g04.png", "tEXt4",
                 R"json({"keyword": "Description", "text": "A compilation of a set of images created to test the\nvarious color-types of the PNG format. Included are\nblack&white, color, paletted, with alpha channel, with\ntransparency formats. All bit-depths allowed according\nto the sp\u0065c are present."})json"},
                {"ct1n0g04.png", "tEXt5",
                 R"json({"keyword": "Software", "text": "Created on a NeXTstation color using \"pnmtopng\"."})json"},
                {"ct1n0g04.png", "tEXt6",
                 R"json({"keyword": "Disclaimer", "text": "Freeware."})json"},
                {"cten0g04.png", "iTXt1",
                 R"json({"keyword": "Title", "compressed": false, "language": "en", "translatedKeyword": "Title", "text": "PngSuite"})json"},
                {"cten0g04.png", "iTXt2",
                 R"json({"keyword": "Author", "compressed": false, "language": "en", "translatedKeyword": "Author", "text": "Willem van Schaik (willem@schaik.com)"})json"},
                {"cten0g04.png", "iTXt3",
                 R"json({"keyword": "Copyright", "compressed": false, "language": "en", "translatedKeyword": "Copyright", "text": "Copyright Willem van Schaik, Canada 2011"})json"},
                {"cten0g04.png", "iTXt4",
                 R"json({"keyword": "Description", "compressed": false, "language": "en", "translatedKeyword": "Description", "text": "A compilation of a set of images created to test the various color-types of the PNG format. Included are black&white, color, paletted, with alpha channel, with transparency formats. All bit-depths allowed according to the sp\u0065c are present."})json"},
                {"cten0g04.png", "iTXt5",
                 R"json({"keyword": "Software", "compressed": false, "language": "en", "translatedKeyword": "Software", "text": "Created on a NeXTstation color using \"pnmtopng\"."})json"},
                {"cten0g04.png", "iTXt6",
                 R"json({"keyword": "Disclaimer", "compressed": false, "language": "en", "translatedKeyword": "Disclaimer", "text": "Freeware."})json"},
                {"ctfn0g04.png", "iTXt1",
                 R"json({"keyword": "Title", "compressed": false, "language": "fi", "translatedKeyword": "Otsikko", "text": "PngSuite"})json"},
                {"ctfn0g04.png", "iTXt2",
                 R"json({"keyword": "Author", "compressed": false, "language": "fi", "translatedKeyword": "Tekijä", "text": "Willem van Schaik (willem@schaik.com)"})json"},
                {"ctfn0g04.png", "iTXt3",
                 R"json({"keyword": "Copyright", "compressed": false, "language": "fi", "translatedKeyword": "Tekijänoikeudet", "text": "Copyright Willem van Schaik, Kanada 2011"})json"},
                {"ctfn0g04.png", "iTXt4",
                 R"json({"keyword": "Description", "compressed": false, "language": "fi", "translatedKeyword": "Kuvaus", "text": "kokoelma joukon kuvia luotu testata eri väri-tyyppisiä PNG-muodossa. Mukana on mustavalkoinen, väri, paletted, alpha-kanava, avoimuuden muodossa. Kaikki bit-syvyydessä mukaan sallittua sp\u0065c on ​​läsnä."})json"},
                {"ctfn0g04.png", "iTXt5",
                 R"json({"keyword": "Software", "compressed": false, "language": "fi", "translatedKeyword": "Ohjelmistot", "text": "Luotu NeXTstation väriä \"pnmtopng\"."})json"},
                {"ctfn0g04.png", "iTXt6",
                 R"json({"keyword": "Disclaimer", "compressed": false, "language": "fi", "translatedKeyword": "Vastuuvapauslauseke", "text": "Freeware."})json"},
                {"ctgn0g04.png", "iTXt1",
                 R"json({"keyword": "Title", "compressed": false, "language": "el", "translatedKeyword": "Τίτλος", "text": "PngSuite"})json"},
                {"ctgn0g04.png", "iTXt2",
                 R"json({"keyword": "Author", "compressed": false, "language": "el", "translatedKeyword": "Συγγραφέας", "text": "Willem van Schaik (willem@schaik.com)"})json"},
                {"ctgn0g04.png", "iTXt3",
                 R"json({"keyword": "Copyright", "compressed": false, "language": "el", "translatedKeyword": "Πνευματικά δικαιώματα", "text": "Πνευματικά δικαιώματα Schaik van Willem, Καναδάς 2011"})json"},
                {"ctgn0g04.png", "iTXt4",
                 R"json({"keyword": "Description", "compressed": false, "language": "el", "translatedKeyword": "Περιγραφή", "text": "Μια συλλογή από ένα σύνολο εικόνων που δημιουργήθηκαν για τη δοκιμή των διαφόρων χρωμάτων-τύπων του μορφή PNG. Περιλαμβάνονται οι ασπρόμαυρες, χρώμα, paletted, με άλφα κανάλι, με μορφές της διαφάνειας. Όλοι λίγο-βάθη επιτρέπεται σύμφωνα με το sp\u0065c είναι παρόντες."})json"},
                {"ctgn0g04.png", "iTXt5",
                 R"json({"keyword": "Software", "compressed": false, "language": "el", "translatedKeyword": "Λογισμικό", "text": "Δημιουργήθηκε σε ένα χρώμα NeXTstation χρησιμοποιώντας \"pnmtopng\"."})json"},
                {"ctgn0g04.png", "iTXt6",
                 R"json({"keyword": "Disclaimer", "compressed": false, "language": "el", "translatedKeyword": "Αποποίηση", "text": "Δωρεάν λογισμικό."})json"},
                {"cthn0g04.png", "iTXt1",
                 R"json({"keyword": "Title", "compressed": false, "language": "hi", "translatedKeyword": "शीर्षक", "text": "PngSuite"})json"},
                {"cthn0g04.png", "iTXt2",
                 R"json({"keyword": "Author", "compressed": false, "language": "hi", "translatedKeyword": "लेखक", "text": "Willem van Schaik (willem@schaik.com)"})json"},
                {"cthn0g04.png", "iTXt3",
                 R"json({"keyword": "Copyright", "compressed": false, "language": "hi", "translatedKeyword": "कॉपीराइट", "text": "कॉपीराइट Willem van Schaik, 2011 कनाडा"})json"},
                {"cthn0g04.png", "iTXt4",
                 R"json({"keyword": "Description", "compressed": false, "language": "hi", "translatedKeyword": "विवरण", "text": "करने के लिए PNG प्रारूप के विभिन्न रंग प्रकार परीक्षण बनाया छवियों का एक सेट का एक संकलन. शामिल काले और सफेद, रंग, पैलेटेड हैं, अल्फा चैनल के साथ पारदर्शिता स्वरूपों के साथ. सभी बिट गहराई कल्पना के अनुसार की अनुमति दी मौजूद हैं."})json"},
                {"cthn0g04.png", "iTXt5", R"json({"keyword": "Software", "compressed": false, "language": "hi", "translatedKeyword": "सॉफ्टवेयर", "text": "एक NeXTstation \"pnmtopng 'का उपयोग कर रंग पर बनाया गया."})json"},
                {"cthn0g04.png", "iTXt6",
                 R"json({"keyword": "Disclaimer", "compressed": false, "language": "hi", "translatedKeyword": "अस्वीकरण", "text": "फ्रीवेयर."})json"},
                {"ctjn0g04.png", "iTXt1",
                 R"json({"keyword": "Title", "compressed": false, "language": "ja", "translatedKeyword": "タイトル", "text": "PngSuite"})json"},
                {"ctjn0g04.png", "iTXt2",
                 R"json({"keyword": "Author", "compressed": false, "language": "ja", "translatedKeyword": "著者", "text": "Willem van Schaik (willem@schaik.com)"})json"},
                {"ctjn0g04.png", "iTXt3",
                 R"json({"keyword": "Copyright", "compressed": false, "language": "ja", "translatedKeyword": "本文へ", "text": "著作権ウィレムヴァンシャイク、カナダ2011"})json"},
                {"ctjn0g04.png", "iTXt4",
                 R"json({"keyword": "Description", "compressed": false, "language": "ja", "translatedKeyword": "概要", "text": "PNG形式の様々な色の種類をテストするために作成されたイメージのセットのコンパイル。含まれているのは透明度のフォーマットで、アルファチャネルを持つ、白黒、カラー、パレットです。すべてのビット深度が存在している仕様に従ったことができました。"})json"},
                {"ctjn0g04.png", "iTXt5",
                 R"json({"keyword": "Software", "compressed": false, "language": "ja", "translatedKeyword": "ソフトウェア", "text": "\"pnmtopng\"を使用してNeXTstation色上に作成されます。"})json"},
                {"ctjn0g04.png", "iTXt6",
                 R"json({"keyword": "Disclaimer", "compressed": false, "language": "ja", "translatedKeyword": "免責事項", "text": "フリーウェア。"})json"},
                {"ctzn0g04.png", "tEXt1", R"json({"keyword": "Title", "text": "PngSuite"})json"},
                {"ctzn0g04.png", "tEXt2",
                 R"json({"keyword": "Author", "text": "Willem A.J. van Schaik\n(willem@schaik.com)"})json"},
                {"ctzn0g04.png", "zTXt1",
                 R"json({"keyword": "Copyright", "text": "Copyright Willem van Schaik, Singapore 1995-96"})json"},
                {"ctzn0g04.png", "zTXt2",
                 R"json({"keyword": "Description", "text": "A compilation of a set of images created to test the\nvarious color-types of the PNG format. Included are\nblack&white, color, paletted, with alpha channel, with\ntransparency formats. All bit-depths allowed according\nto the sp\u0065c are present."})json"},
                {"ctzn0g04.png", "zTXt3",
                 R"json({"keyword": "Software", "text": "Created on a NeXTstation color using \"pnmtopng\"."})json"},
                {"ctzn0g04.png", "zTXt4",
                 R"json({"keyword": "Disclaimer", "text": "Freeware."})json"},
                {"exif2c08.png", "eXIf1", R"json({"bytes": 978, "byteOrder": "big-endian"})json"},
                {"ps1n0g08.png", "sPLT1",
                 R"json({"name": "six-cube", "sampleDepth": 8, "entries": 216})json"},
                {"ps1n2c16.png", "sPLT1",
                 R"json({"name": "six-cube", "sampleDepth": 8, "entries": 216})json"},
                {"ps2n0g08.png", "sPLT1",
                 R"json({"name": "six-cube", "sampleDepth": 16, "entries": 216})json"},
                {"ps2n2c16.png", "sPLT1",
                 R"json({"name": "six-cube", "sampleDepth": 16, "entries": 216})json"},
                {"s01i3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s01n3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s02i3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s02n3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s03i3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s03n3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s04i3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s04n3p01.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s05i3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s05n3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s06i3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s06n3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s07i3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s07n3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s08i3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s08n3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s09i3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s09n3p02.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s32i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s32n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s33i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s33n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s34i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s34n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s35i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s35n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s36i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s36n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s37i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s37n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s38i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s38n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s39i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s39n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s40i3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"s40n3p04.png", "sBIT1", R"json({"significantBits": [4, 4, 4]})json"},
                {"tbbn0g04.png", "tRNS1", R"json({"gray": 15})json"},
                {"tbbn0g04.png", "bKGD1", R"json({"gray": 0})json"},
                {"tbbn2c16.png", "tRNS1",
                 R"json({"red": 65535, "green": 65535, "blue": 65535})json"},
                {"tbbn2c16.png", "bKGD1", R"json({"red": 0, "green": 0, "blue": 65535})json"},
                {"tbbn3p08.png", "tRNS1", R"json({"entries": 1})json"},
                {"tbbn3p08.png", "bKGD1", R"json({"index": 245})json"},
                {"tbgn2c16.png", "tRNS1",
                 R"json({"red": 65535, "green": 65535, "blue": 65535})json"},
                {"tbgn2c16.png", "bKGD1", R"json({"red": 0, "green": 65535, "blue": 0})json"},
                {"tbgn3p08.png", "tRNS1", R"json({"entries": 1})json"},
                {"tbgn3p08.png", "bKGD1", R"json({"index": 245})json"},
                {"tbrn2c08.png", "tRNS1", R"json({"red": 255, "green": 255, "blue": 255})json"},
                {"tbrn2c08.png", "bKGD1", R"json({"red": 255, "green": 0, "blue": 0})json"},
                {"tbwn0g16.png", "tRNS1", R"json({"gray": 65535})json"},
                {"tbwn0g16.png", "bKGD1", R"json({"gray": 65535})json"},
                {"tbwn3p08.png", "tRNS1", R"json({"entries": 1})json"},
                {"tbwn3p08.png", "bKGD1", R"json({"index": 0})json"},
                {"tbyn3p08.png", "tRNS1", R"json({"entries": 1})json"},
                {"tbyn3p08.png", "bKGD1", R"json({"index": 245})json"},
                {"tm3n3p02.png", "tRNS1", R"json({"entries": 3})json"},
                {"tp1n3p08.png", "tRNS1", R"json({"entries": 1})json"},
};

// gAMA: 1.0 in every suite file that has one, but the gamma files g03 to g25.
double ExpectedGamma(const std::string& file) {
    // Built once, on the first call. The values are listed because the digits in the name do not
    // give them by a single rule: g03 stands for 0.35 but g07 for 0.7. The g10 entry equals the
    // default below, so it changes no result.
    static const std::map<std::string, double> byPrefix = {
        {"g03", 0.35}, {"g04", 0.45}, {"g05", 0.55}, {"g07", 0.7}, {"g10", 1.0}, {"g25", 2.5}};
    // Looks only at the first three characters: g03n0g16.png gives "g03" and is found, while
    // basn0g08.png gives "bas" and is not, although g08 occurs later in its name. A name shorter
    // than three characters is used whole, because substr from position 0 does not throw.
    const auto it = byPrefix.find(file.substr(0, 3));
    // Any prefix that is not listed means 1.0, so a suite file with another gamma needs its own
    // entry in the map or its comparison fails.
    return it == byPrefix.end() ? 1.0 : it->second;
}

TEST(InfoFields, EverySuiteFileAgainstTheTable) {
    // Keyed by std::string pairs, so a lookup compares the characters of the names and not the
    // addresses of the table's literals.
    std::map<std::pair<std::string, std::string>, json> expected;
    for (const Expected& e : kExpected) {
        // Parsing both sides to JSON makes the comparison independent of spacing and of how
        // characters are escaped. A row that is not valid JSON throws here, before the tool is run
        // at all.
        expected[{e.file, e.key}] = json::parse(e.fields);
    }
    std::string args;
    for (const auto& file : test::SuiteFiles()) {
        // Leaves out the same files as the check test does: those whose names begin with x, among
        // them the two with wrong CRCs. Calling front needs a name that is not empty, which holds
        // for a path that names a file.
        if (file.filename().string().front() != 'x') {
            args += " " + Quote(file.string());
        }
    }
    // One run covers all the files, and each line of its output is parsed as a complete JSON
    // document. The results are matched by the file name inside the document and not by position,
    // so this test does not depend on the order of the lines.
    const test::ToolRun run = test::RunTool("info --json" + args);
    // The pairs that were both printed and found in the table. The last loop compares the table
    // with this set to find rows that were not met.
    std::set<std::pair<std::string, std::string>> seen;
    // The gAMA chunks have no rows in the table, so they are counted apart; this is what shows
    // that the gamma comparison ran at all.
    std::size_t gammas = 0;
    for (const std::string& line : test::Lines(run.out)) {
        const json info = json::parse(line);
        // The tool reports the path it was given, while the table holds bare names, so the
        // directory is removed here. The explicit get makes a std::string first, which the path
        // constructor then takes without ambiguity.
        const std::string file =
            std::filesystem::path(info["file"].get<std::string>()).filename().string();
        for (const json& chunk : info["chunks"]) {
            // Chunks the tool lists without decoding them have no "fields" and are passed over.
            // The table has no rows for IHDR, PLTE, IDAT or IEND, so these must come without
            // fields, or the lookup below would report them. The test for the key has to come
            // first: chunk is const, and operator[] on a const object requires the key to exist.
            if (!chunk.contains("fields")) {
                continue;
            }
            const std::string key = chunk["key"];
            // Has to be handled before the lookup, since a gAMA chunk would otherwise be reported
            // as not being in the table.
            if (chunk["type"] == "gAMA") {
                // The PNG format stores gamma as an integer, 100000 times its value, so 0.35 is
                // held as 35000. The macro allows for a few units of rounding in the last place
                // after the division, whereas the chunks compared through the table get no such
                // tolerance.
                EXPECT_DOUBLE_EQ(chunk["fields"]["gamma"].get<double>(), ExpectedGamma(file))
                    << file;
                ++gammas;
                continue;
            }
            // Uses find and not operator[], which would insert a null value for an unknown pair
            // and turn a missing row into a confusing mismatch.
            const auto it = expected.find({file, key});
            if (it == expected.end()) {
                // Does not end the test, so one run lists all the chunks that have no row, each
                // with the fields a new row would have to hold. The continue is needed because the
                // iterator is at the end and must not be dereferenced.
                ADD_FAILURE() << file << " " << key << " is not in the table: " << chunk.dump();
                continue;
            }
            // For cm0n0g04.png and tIME1, for example, the six numbers and the "utc" text must all
            // agree with the row. Colour values are samples at the depth of the image, not scaled
            // to 8 bits: the gray of tRNS is 15 in tbbn0g04.png and 65535 in tbwn0g16.png.
            EXPECT_EQ(chunk["fields"], it->second) << file << " " << key;
            // Recorded even when the fields differ, because the expectation above does not stop
            // the test. A wrong value is thus reported once, as a mismatch, and not a second time
            // as a chunk that was not shown.
            seen.insert({file, key});
        }
    }
    // Without this, output in which no gAMA chunk had decoded fields would pass unnoticed, since
    // neither the lookup nor the loop below covers that type.
    EXPECT_GT(gammas, 0u);
    // The other direction: finds chunks that were left out or that lost their "fields" and were
    // skipped above. If the tool printed nothing, the loop over its lines would do no comparisons,
    // and the failures would come from here and from the gamma count.
    for (const Expected& e : kExpected) {
        EXPECT_TRUE(seen.count({e.file, e.key}) > 0) << e.file << " " << e.key << " not shown";
    }
}

// The text form names each chunk by its key with its fields, after the properties; the summary
// line gives the pixel format and the compression as other PNG checkers do.
TEST(InfoFields, TextAndSummary) {
    const std::string file = (test::SuiteDir() / "cm9n0g04.png").string();
    const test::ToolRun text = test::RunTool("info " + Quote(file));
    // The line break at the front ties the key to the start of a line, and the one at the end
    // makes sure that no further field follows. The key is padded to 13 columns: five characters
    // and eight spaces. Numbers are printed bare and the text value in quotes; the values are
    // those of the tIME1 row for this file in the table.
    EXPECT_NE(text.out.find("\ntIME1        year 1999, month 12, day 31, hour 23, minute 59, "
                            "second 59, utc \"1999-12-31T23:59:59Z\"\n"),
              std::string::npos)
        << text.out;
    // The gamma keeps its decimal point although it is a whole number, and the padding is the same
    // as for tIME1.
    EXPECT_NE(text.out.find("\ngAMA1        gamma 1.0\n"), std::string::npos) << text.out;
    // The percentage is the space saved against the raw pixels. 32 x 32 pixels at 24 bits are 3072
    // bytes, and saving 95.3% leaves about 145. At 1 bit they are only 128 bytes, and -69.5% means
    // a file of about 217 bytes, larger than its pixels. The pair therefore covers both signs, as
    // well as both interlace words.
    const test::ToolRun summary =
        test::RunTool("info --summary " + Quote((test::SuiteDir() / "basn2c08.png").string()) +
                      " " + Quote((test::SuiteDir() / "basi0g01.png").string()));
    EXPECT_EQ(summary.status, 0);
    // Comparing the whole vector fixes the number of lines, their order and their full text. The
    // parentheses around the expected vector are needed: the preprocessor does not treat braces as
    // grouping, so the comma between the two strings would otherwise split the macro's arguments.
    EXPECT_EQ(test::Lines(summary.out),
              (std::vector<std::string>{"OK: " + (test::SuiteDir() / "basn2c08.png").string() +
                                            " (32x32, 24-bit RGB, non-interlaced, 95.3%)",
                                        "OK: " + (test::SuiteDir() / "basi0g01.png").string() +
                                            " (32x32, 1-bit grayscale, interlaced, -69.5%)"}));
}

// A file without image data is said to be one.
TEST(InfoFields, NoImageData) {
    // Must stay alive through both runs below, which read the same file.
    test::TempDir dir;
    // A valid signature, an IHDR for 2x2 pixels and an IEND, with nothing between them: the
    // structure can be read to its end and only the image data is absent.
    const std::string path =
        dir.Write("empty.png", test::PngWriter().Ihdr(2, 2, 8, 2).Iend().bytes());
    const test::ToolRun run = test::RunTool("info --summary " + Quote(path));
    // The same status that draw gives for its file without image data.
    EXPECT_EQ(run.status, 4);
    // The whole output is compared, so nothing else may be printed. This error form puts the path
    // in double quotes, unlike the OK lines of the summary; they belong to the message and have
    // nothing to do with the quoting for the shell.
    EXPECT_EQ(run.out, "ERROR: \"" + path + "\": cannot decode the image: no IDAT chunk\n");
    const test::ToolRun check = test::RunTool("check " + Quote(path));
    // A chunk that is absent has no position of its own, so the report points to IEND, where the
    // file ends without one. That is chunk 2, right after the 8-byte signature and the 25 bytes of
    // IHDR: 8 + 25 = 33.
    EXPECT_EQ(check.out, path + ": FAILED: no-idat: no IDAT chunk (chunk 2, IEND, at offset 33)\n");
}

} // namespace
} // namespace orvane
