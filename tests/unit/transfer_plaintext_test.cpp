// The Plain Text Rendering of stored lines, the blocks of whole lines it reads,
// and Cut and Print's output on the simulated LPT1.
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "helpdb/entry.h"
#include "helpdb_fixture.h"
#include "transfer/marking.h"
#include "transfer/plaintext.h"
#include "transfer/print.h"
#include "viewer/viewer.h"

namespace {

using namespace helpdb_test;
using console_test::machine;

// A line rendered as text: '\n' for each LINE_END seen (the walk stops at the
// first), the spaces of a run written out.
std::string render(const uint8_t* p) {
    std::string out;
    for (int guard = 0; guard < 5000; ++guard) {
        uint16_t spaces = 0xFFFF;
        int16_t v = plaintext::next(p, &spaces);
        if (v == plaintext::LINE_END) return out + "\n";
        if (v == plaintext::SPACE_RUN) out.append(spaces, ' ');
        else if (v >= 0) out += char(v);
    }
    return out + "<runaway>";
}

std::string render(const std::string& line) {
    std::vector<uint8_t> b(line.begin(), line.end());
    b.push_back(0);
    return render(b.data());
}

TEST(PlainText, LineEncodingWithoutAttributes) {
    struct Case {
        const char* what;
        std::string stored, sent;
    };
    const Case cases[] = {
        {"codes, two carets, a character code", "a^Bb^^c^C41d", "ab^cAd\n"},
        {"a character code below 20h", "^C07x", " x\n"},
        {"a caret before another byte", "^Zx", "Zx\n"},
        {"attribute codes in either case", "^a1Fp^bq^Nr^rs^Ut^u", "pqrst\n"},
        {"a space run", std::string("sp\xFF\x0C") + "end", "sp            end\n"},
        {"control bytes", "a\x01\x1F" "b", "a  b\n"},
        {"bytes from 80h", "\xC9\xCD", "\xC9\xCD\n"},
        {"empty", "", "\n"},
        // cut off by the terminator: never past it, one line end
        {"a caret at the end", "ab^", "ab\n"},
        {"a character code without digits", "ab^C", "ab\n"},
        {"a character code with one digit", "ab^C4", "ab\n"},
        {"an attribute with one digit", "ab^A1", "ab\n"},
        {"a space run without its count", "ab\xFF", "ab\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(render(c.stored), c.sent) << c.what;
}

class BlockTest : public HelpDbTest {
protected:
    void openLong(const std::vector<std::string>& lines, size_t cut = 0) {
        Builder b;
        uint32_t e = b.longEntry(lines);
        if (cut) b.truncate(cut);
        open(b);
        ASSERT_EQ(helpdb::readRecordType(e), 1);
        helpdb::readLongEntry();
    }
    // The lines [from, last] read block by block: the rendered text, and "|"
    // between blocks.
    std::string readAll(int16_t from, int16_t last) {
        std::string out;
        for (int16_t line = from; line <= last;) {
            int16_t first = line, end = plaintext::readBlock(line, last);
            for (; line < end; ++line) out += render(plaintext::lineStart(first, line));
            if (line <= last) out += "|";
        }
        return out;
    }
};

TEST_F(BlockTest, WholeLinesUpToTheTextBuffer) {
    // 1000 + 1 bytes a line: two lines fit 2048 bytes, the third starts a block
    std::string a(1000, 'a'), b(1000, 'b'), c(1000, 'c');
    openLong({a, b, c, "d"});
    EXPECT_EQ(readAll(0, 3), a + "\n" + b + "\n|" + c + "\nd\n");
    EXPECT_EQ(readAll(1, 2), b + "\n" + c + "\n");
    EXPECT_EQ(readAll(3, 3), "d\n");
}

TEST_F(BlockTest, ALineLargerThanTheBufferIsCut) {
    std::string big(3000, 'x');
    openLong({"before", big, "after"});
    EXPECT_EQ(readAll(0, 2), "before\n|" + std::string(2047, 'x') + "\n|after\n");
}

TEST_F(BlockTest, BytesTheFileDoesNotDeliverEndTheirLines) {
    // the file ends in the middle of the second line, which the entry's reader
    // still counts
    openLong({"one", "two three", "four"}, 378 + 26 + 4 + 3);
    ASSERT_EQ(db.current.count, 2);
    EXPECT_EQ(readAll(0, 1), "one\ntwo\n");
}

class PrintTest : public BlockTest {
protected:
    void mark(int16_t first, int16_t last) {
        marking = {};
        marking.printMarking = 1;
        marking.firstMarked = first;
        marking.lastMarked = last;
    }
    // Cut and Print with F10 pressed once `want` bytes are printed; Esc at the
    // key wait numbered escAt (0: never).
    std::string print(size_t want, int escAt = 0) {
        machine().printed.clear();
        int waits = 0;
        machine().idle = [&, want, escAt] {
            ++waits;
            uint8_t scan = 0;
            if (escAt && waits == escAt) scan = 0x01;
            else if (machine().printed.size() >= want) scan = 0x44;
            if (scan) {
                machine().keyEvent(scan, true);
                machine().keyEvent(scan, false);
            }
        };
        transfer::cutAndPrint();
        machine().idle = nullptr;
        return std::string(machine().printed.begin(), machine().printed.end());
    }
};

TEST_F(PrintTest, LinesAcrossBlocksAndTheFormFeed) {
    std::string a(1500, 'a'), b(1500, 'b');
    openLong({"x", a, "", b, ""});
    mark(1, 4);
    std::string want = a + "\r\n\r\n" + b + "\r\n\r\n";
    EXPECT_EQ(print(want.size()), want + "\f");
    EXPECT_EQ(console_test::textAt(17, 6, 40), "Lines Marked:     4   Printed:     4    ");
}

TEST_F(PrintTest, EscStopsAtOnce) {
    openLong({"abcdef"});
    mark(0, 0);
    // the printer wait looks once, then once before each character
    EXPECT_EQ(print(100, 4), "ab");
}

}  // namespace
