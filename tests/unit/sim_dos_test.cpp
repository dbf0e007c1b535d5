// The simulated DOS: files on a host folder, find first/next, memory blocks, the
// program's PSP and environment, InDOS and program end.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <fstream>
#include <string>

#include "pc/memory.h"
#include "pc/pc.h"
#include "pc/services.h"
#include "sim_fixture.h"
#include "scratch_dir.h"

using pc::sim::Config;

namespace {

// SetUp replaces the base fixture's, so each test starts on a machine whose host folder is its own
// scratch folder. put() and get() work on that folder directly, without DOS, so a test can check
// either side against the other. boot() starts from a default Config, so a test that calls it
// again and still needs these files has to set hostDir again.
struct DosTest : SimTest {
    std::string dir;
    void SetUp() override {
        dir = scratch_dir::make("sim").string();
        boot([&](Config& c) { c.hostDir = dir; });
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before DOS can look at it.
    void put(const std::string& name, const std::string& body) { std::ofstream(dir + "/" + name) << body; }
    std::string get(const std::string& name) {
        std::ifstream f(dir + "/" + name);
        // A missing file gives an empty string, so a match with non-empty text also shows that the
        // file exists under exactly that name.
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

TEST_F(DosTest, FilesOnTheHostFolder) {
    put("data.ng", "0123456789");
    // the program's directory, the bare name and other spellings reach the same file
    for (const char* name : {"C:\\LV\\DATA.NG", "DATA.NG", "data.ng", "\\LV\\DATA.NG", "c:\\lv\\.\\data.ng"}) {
        SCOPED_TRACE(name);
        uint16_t h = dos::open(name, 0x40);
        ASSERT_NE(h, 0xFFFF);
        EXPECT_GE(h, 5) << "after the five standard handles";
        // Zeroed, and longer than the four bytes read first, so the text is terminated for the
        // string comparison.
        char buf[8] = {};
        EXPECT_EQ(dos::read(h, buf, 4), 4);
        EXPECT_STREQ(buf, "0123");
        EXPECT_EQ(dos::seek(h, 8, 0), 8u);
        EXPECT_EQ(dos::read(h, buf, 8), 2) << "short read at the end";
        // Origin 2 counts from the end, so offset 0 returns the file's length.
        EXPECT_EQ(dos::seek(h, 0, 2), 10u);
        EXPECT_EQ(dos::write(h, "x", 1), 0) << "opened for reading";
        EXPECT_EQ(lastDosError, 5);
        dos::close(h);
        // The successful close has cleared the error 5 that the refused write left.
        EXPECT_EQ(lastDosError, 0);
    }

    // a file's stamp in DOS form
    struct tm tm = {};
    tm.tm_year = 1994 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 30;
    // Lets mktime work out daylight saving, so 13:45 stays the local time.
    tm.tm_isdst = -1;
    struct utimbuf ut = {mktime(&tm), mktime(&tm)};
    utime((dir + "/data.ng").c_str(), &ut);
    uint16_t h = dos::open("DATA.NG", 0x40);
    // The date is in the high word, with years counted from 1980: 14, 3, 15 gives 1C6Fh. The time
    // is in the low word, with seconds in units of two, so 30 is stored as 15: 6DAFh.
    EXPECT_EQ(dos::fileStamp(h), (uint32_t((14 << 9) | (3 << 5) | 15) << 16) | ((13 << 11) | (45 << 5) | 15));
    dos::close(h);

    // create: an upper-case 8.3 name; long names are cut
    h = dos::create("C:\\LV\\Settings.File", 0);
    ASSERT_NE(h, 0xFFFF);
    EXPECT_EQ(dos::write(h, "abc", 3), 3);
    dos::close(h);
    EXPECT_EQ(get("SETTINGS.FIL"), "abc");

    struct ErrorCase {
        const char* name;
        // 2 is file not found, 3 path not found. The wildcard gets 2 although DATA.NG would match
        // it: open does not expand patterns.
        uint16_t code;
    } errors[] = {{"NONE.NG", 2}, {"C:\\LV\\NODIR\\X.NG", 3}, {"D:\\X.NG", 3}, {"*.NG", 2}};
    for (auto& e : errors) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(dos::open(e.name, 0x40), 0xFFFF);
        EXPECT_EQ(lastDosError, e.code);
    }
    dos::close(42);
    EXPECT_EQ(lastDosError, 6);
    EXPECT_EQ(dos::read(3, nullptr, 0) , 0) << "AUX reads nothing";

    // too many handles: 20 in the job file table
    int opened = 0;
    while (dos::open("DATA.NG", 0x40) != 0xFFFF) opened++;
    // 20 entries less the five standard handles. The count holds only because each handle opened
    // above was closed again.
    EXPECT_EQ(opened, 15);
    EXPECT_EQ(lastDosError, 4);
}

TEST_F(DosTest, FindFirstAndNextFillTheDta) {
    put("b.ng", "12345");
    put("A.NG", "1");
    put("c.txt", "");
    put("longname-file.ng", "");  // no 8.3 name: DOS would not show it
    mkdir((dir + "/SUB.NG").c_str(), 0755);
    // The size of a DTA: attribute at 15h, time at 16h, date at 18h, size at 1Ah, and from 1Eh the
    // 13 bytes of a terminated 8.3 name.
    uint8_t dtaBuf[43];
    dos::setDta(dtaBuf);
    // b.ng was written first, yet A.NG is expected first: the results come in name order and in
    // upper case.
    ASSERT_TRUE(dos::findFirst("*.NG", 0));
    EXPECT_STREQ(reinterpret_cast<char*>(dtaBuf + 0x1E), "A.NG");
    EXPECT_EQ(dtaBuf[0x15], 0x20);
    ASSERT_TRUE(dos::findNext());
    EXPECT_STREQ(reinterpret_cast<char*>(dtaBuf + 0x1E), "B.NG");
    EXPECT_EQ(dtaBuf[0x1A] | (dtaBuf[0x1B] << 8), 5);
    EXPECT_NE(dtaBuf[0x18] | (dtaBuf[0x19] << 8), 0) << "date";
    EXPECT_FALSE(dos::findNext()) << "directories only when asked for";
    EXPECT_EQ(lastDosError, 0x12);

    // SUB.NG stays out although attribute 10h admits directories, because the single ? matches
    // only one-character names.
    ASSERT_TRUE(dos::findFirst("C:\\LV\\?.*", 0x10));
    std::string names;
    do names += std::string(reinterpret_cast<char*>(dtaBuf + 0x1E)) + ";";
    while (dos::findNext());
    EXPECT_EQ(names, "A.NG;B.NG;C.TXT;");
    ASSERT_TRUE(dos::findFirst("S*.*", 0x10));
    EXPECT_EQ(dtaBuf[0x15], 0x10);

    // An existing directory without a match gives 12h, no more files; a directory that does not
    // exist gives 3.
    EXPECT_FALSE(dos::findFirst("*.XYZ", 0));
    EXPECT_EQ(lastDosError, 0x12);
    EXPECT_FALSE(dos::findFirst("\\NOWHERE\\*.NG", 0));
    EXPECT_EQ(lastDosError, 3);

    // a DTA in simulated memory
    dos::setDtaFar(pc::FarPtr{0x200, 0x5000});
    EXPECT_EQ(dos::getDta(), (pc::FarPtr{0x200, 0x5000}));
    ASSERT_TRUE(dos::findFirst("B.NG", 0));
    // 5000:0200 is linear 50200h. Comparing five bytes takes in the name's terminating zero.
    EXPECT_EQ(memcmp(m().mem() + 0x50200 + 0x1E, "B.NG", 5), 0);
}

TEST_F(DosTest, ProgramPspAndEnvironment) {
    boot([&](Config& c) {
        c.hostDir = dir;
        c.programPath = "C:\\TOOLS\\HELP\\LV.EXE";
        c.commandTail = " -N -h";
    });
    uint16_t psp = pc::pspSegment();
    EXPECT_EQ(dos::currentPsp(), psp);
    EXPECT_EQ(pc::peekw(psp, 0), 0x20CD);
    // The length byte leaves out the carriage return that ends the tail, so it is 6 where the text
    // below has 7 characters.
    EXPECT_EQ(pc::peekb(psp, 0x80), 6);
    char tail[8] = {};
    pc::farRead(tail, psp, 0x81, 7);
    EXPECT_EQ(std::string(tail, 7), " -N -h\r");
    EXPECT_EQ(pc::peekb(psp, 0x18), 1) << "standard handles in the job file table";
    EXPECT_EQ(pc::peekb(psp, 0x18 + 5), 0xFF);
    EXPECT_EQ(pc::peekw(pc::codeSegment(), 0), 0) << "the image's marker: loaded only once resident";

    // the environment: strings, a double zero, a count of 1, the program's path
    uint16_t env = pc::peekw(psp, 0x2C);
    std::string block;
    for (uint16_t i = 0; i < 200; i++) block += char(pc::peekb(env, i));
    EXPECT_EQ(block.rfind("COMSPEC=", 0), 0u);
    // The explicit length is needed: built from the literal alone, the string would end at its
    // first zero and be empty.
    size_t dbl = block.find(std::string("\0\0", 2));
    ASSERT_NE(dbl, std::string::npos);
    EXPECT_EQ(block[dbl + 2], 1);
    EXPECT_EQ(block[dbl + 3], 0);
    EXPECT_STREQ(block.c_str() + dbl + 4, "C:\\TOOLS\\HELP\\LV.EXE");
    // A block's control block is the paragraph just below it; M says that another block follows.
    EXPECT_EQ(pc::peekb(uint16_t(env - 1), 0), 'M');
    EXPECT_EQ(pc::peekw(uint16_t(env - 1), 1), psp) << "the program owns its environment";

    // files of the program's directory come from the host folder
    put("X.NG", "x");
    EXPECT_NE(dos::open("C:\\TOOLS\\HELP\\X.NG", 0x40), 0xFFFF);
}

TEST_F(DosTest, VersionBreakAndInDos) {
    for (uint8_t major : {2, 3, 6}) {
        boot([&](Config& c) { c.dosMajor = major; c.dosMinor = 10; });
        EXPECT_EQ(dos::version(), major | (10 << 8));
        pc::FarPtr in = dos::indosFlagAddress();
        m().setInDos(1);
        EXPECT_EQ(pc::peekb(in.seg, in.off), 1);
        // the critical-error flag sits below InDOS from DOS 3 on, above it before
        pc::FarPtr word = major >= 3 ? pc::FarPtr{uint16_t(in.off - 1), in.seg} : in;
        // The word is little-endian. From DOS 3 on it starts one byte below InDOS, so the set flag
        // is its high byte, 0100h; for DOS 2 it starts at InDOS, giving 0001h. Either value also
        // shows the critical-error flag as zero.
        EXPECT_EQ(pc::peekw(word.seg, word.off), major >= 3 ? 0x0100 : 0x0001);
    }
    dos::setBreakCheck(0);
    pc::Regs r = {};
    r.ax = 0x3300;
    pc::intr(0x21, r);
    EXPECT_EQ(r.dl, 0);
}

TEST_F(DosTest, MemoryBlocksAndProgramEnd) {
    uint16_t psp = pc::pspSegment();
    uint16_t largest = 0;
    // One paragraph more than there is: the call fails and reports the largest possible size.
    EXPECT_FALSE(dos::resizeBlock(psp, 0x9001, &largest));
    EXPECT_EQ(largest, 0x9000) << "Config.freeParagraphs";
    EXPECT_TRUE(dos::resizeBlock(psp, 0x2010, nullptr));
    EXPECT_EQ(pc::peekw(uint16_t(psp - 1), 3), 0x2010);
    // The control block sits at psp - 1 and is followed by 2010h paragraphs, so the next control
    // block is at psp - 1 + 2010h + 1.
    uint16_t next = uint16_t(psp + 0x2010);
    EXPECT_EQ(pc::peekb(next, 0), 'Z');
    EXPECT_EQ(pc::peekw(next, 1), 0) << "the rest is free";
    EXPECT_TRUE(dos::resizeBlock(psp, 0x9000, nullptr)) << "and can be taken back";
    EXPECT_TRUE(dos::freeBlock(pc::peekw(psp, 0x2C)));
    EXPECT_FALSE(dos::freeBlock(0x1234));

    // vectors through DOS
    pc::Regs r = {};
    r.ax = 0x2560;
    r.ds = 0x1111;
    r.dx = 0x2222;
    pc::intr(0x21, r);
    EXPECT_EQ(pc::getVector(0x60), (pc::FarPtr{0x2222, 0x1111}));

    // Keep Process and Terminate unwind as ProgramEnd
    try {
        dos::keepProcess(0x1234, 0);
        // Reached only if the call returns, which it must not do.
        FAIL();
    } catch (const pc::sim::ProgramEnd& e) {
        EXPECT_TRUE(e.resident);
        EXPECT_EQ(pc::peekw(uint16_t(psp - 1), 3), 0x1234);
        EXPECT_EQ(pc::peekw(uint16_t(psp - 1), 1), psp);
    }
    // The program above ended resident with its block cut down, so ending normally needs a new
    // machine.
    boot([&](Config& c) { c.hostDir = dir; });
    try {
        dos::terminate(3);
        FAIL();
    } catch (const pc::sim::ProgramEnd& e) {
        EXPECT_FALSE(e.resident);
        EXPECT_EQ(e.code, 3);
        EXPECT_EQ(pc::peekw(uint16_t(pc::pspSegment() - 1), 1), 0) << "its memory is free";
    }
}

TEST_F(DosTest, UpperMemoryBlocksAndLoadingHigh) {
    for (bool high : {false, true}) {
        SCOPED_TRACE(high ? "LH" : "low");
        boot([&](Config& c) {
            c.hostDir = dir;
            c.umbParagraphs = 0x2000;
            c.loadHigh = high;
        });
        // both chains through the list of lists: the first ends at a block of
        // DOS's own, which leads to the upper memory blocks' chain
        pc::FarPtr lol = dos::listOfLists();
        uint16_t first = pc::peekw(lol.seg, uint16_t(lol.off + dosmem::LOL_FIRST_MCB));
        uint16_t upper = pc::peekw(lol.seg, uint16_t(lol.off + dosmem::LOL_UMB_CHAIN));
        uint16_t mcb = first;
        while (pc::peekb(mcb, MCB(type)) == 'M') mcb = uint16_t(mcb + pc::peekw(mcb, MCB(paragraphs)) + 1);
        // The walk stopped at the first block not marked M, the last of the low chain; the
        // paragraph after it has to be the upper chain's head.
        EXPECT_EQ(uint16_t(mcb + pc::peekw(mcb, MCB(paragraphs)) + 1), upper);
        EXPECT_EQ(pc::peekw(upper, MCB(owner)), 8);
        // DOS's own block covers everything up to D000h, where the 2000h paragraphs of upper
        // memory begin; they end at F000h.
        EXPECT_EQ(uint16_t(upper + pc::peekw(upper, MCB(paragraphs)) + 1), 0xD000);

        uint16_t psp = pc::pspSegment(), env = pc::peekw(psp, PSP(envSegment));
        EXPECT_EQ(psp >= 0xD000 && psp < 0xF000, high);
        EXPECT_EQ(env >= 0xD000 && env < 0xF000, high);
        // the block grows to the upper memory's end, not past it
        uint16_t largest = 0;
        EXPECT_FALSE(dos::resizeBlock(psp, 0xF000, &largest));
        if (high) EXPECT_EQ(uint16_t(psp + largest), 0xF000);
        try {
            dos::terminate(0);
            FAIL();
        } catch (const pc::sim::ProgramEnd&) {
        }
        // The upper blocks are walked from D000h, past the DOS-owned block that leads to them. The
        // low walk exempts its first block from the owner check. The type is tested after the
        // owner, so the last block is checked too.
        for (mcb = high ? 0xD000 : first;; mcb = uint16_t(mcb + pc::peekw(mcb, MCB(paragraphs)) + 1)) {
            if (mcb != first) EXPECT_EQ(pc::peekw(mcb, MCB(owner)), 0) << "freed at the end: " << mcb;
            if (pc::peekb(mcb, MCB(type)) != 'M') break;
        }
    }
}

TEST_F(DosTest, ConsoleInputSetsInDosAndCallsIdle) {
    int idleCalls = 0;
    pc::FarPtr in = dos::indosFlagAddress();
    pc::setVector(0x28, m().addNativeHandler([&](pc::Regs&) {
        idleCalls++;
        EXPECT_EQ(pc::peekb(in.seg, in.off), 1);
    }));
    int waits = 0;
    // The first wait only lets a tick pass; the second presses the A key. Exactly two waits
    // therefore show that the input call kept waiting without a key and returned once it had one.
    m().idle = [&] {
        if (++waits == 2) press(0x1E);
        else m().tick();
    };
    pc::Regs r = {};
    r.ah = 0x08;
    pc::intr(0x21, r);
    EXPECT_EQ(r.al, 'a');
    EXPECT_GE(idleCalls, 1);
    EXPECT_EQ(waits, 2);
    // InDOS is set only during the call: the INT 28h handler saw 1, and it is back to 0 here.
    EXPECT_EQ(pc::peekb(in.seg, in.off), 0);
}

}  // namespace
