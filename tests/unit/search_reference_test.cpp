// The all-short-entries search against a reference walk: generated databases
// with many lists, nested children, parent links and list lines that go round,
// lists too long for the Text Buffer and a line longer than it. The reference
// follows the file record by record, line by line, as the walk is defined; the
// search must end on the same entry and line (or the same fallback, or Not
// Found) after the same number of steps.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "helpdb/navigate.h"
#include "helpdb/search.h"
#include "helpdb_fixture.h"
#include "viewer/viewer.h"

namespace helpdb_test {
namespace {

using helpdb::search;

// One list as the reference sees it. lines and target run in parallel, and target[i] is the file
// offset that line i leads to. offset is known only once the list has been built into the file;
// from then on it identifies the list.
struct List {
    std::vector<std::string> lines;
    std::vector<uint32_t> target;
    uint32_t parent = NONE;
    uint16_t parentLine = 0;
    uint32_t offset = 0;
};

// What a walk ended with. entry and line stay 0 for Not Found; steps is filled in for all three
// kinds, since the search must take the same route and not just reach the same place.
struct Outcome {
    int kind = 0;   // 0 Not Found, 1 found, 2 the fallback
    uint32_t entry = 0;
    int line = 0;
    uint32_t steps = 0;
};

class Reference {
public:
    // The test fills these in. Offsets, targets and parents must be final before run(), and text
    // must be lower-case.
    std::vector<List> lists;
    std::vector<uint32_t> items;
    std::string text;

    // Takes the menu items in order: first the item's own list, then what lies below it. A near
    // match ends the whole run at once, while the fallback is kept across items and counts only
    // when all of them are done.
    Outcome run() {
        Outcome o;
        fallbackValid = false;
        steps = 0;
        for (uint32_t e : items) {
            const List* l = find(e);
            // An item that leads to no list is passed over without counting a step.
            if (!l) continue;
            if (int line = searchList(*l); line >= 0) return found(e, line);
            // descend() writes to o only when it returns 1. On 0 the walk below this item is over
            // and the next item follows.
            int r = descend(l, &o);
            if (r == 1) return o;
        }
        o.steps = steps;
        if (fallbackValid) {
            o.kind = 2;
            o.entry = fbEntry;
            o.line = fbLine;
        }
        return o;
    }

private:
    bool fallbackValid = false;
    uint32_t fbEntry = 0;
    int fbLine = 0;
    uint32_t steps = 0;

    Outcome found(uint32_t e, int line) {
        Outcome o;
        o.kind = 1;
        o.entry = e;
        o.line = line;
        o.steps = steps;
        return o;
    }
    // Returns null for whatever is not the start of a list: NONE, the long entry, or an offset
    // past the file. The walk therefore skips such lines.
    const List* find(uint32_t offset) const {
        for (const List& l : lists)
            if (l.offset == offset) return &l;
        return nullptr;
    }
    // Gives the column of the first match or -1. Only the line is lowered, and only A to Z, so the
    // pattern must be lower-case already.
    static int column(const std::string& line, const std::string& pat) {
        std::string low = line;
        for (char& c : low)
            if (c >= 'A' && c <= 'Z') c = char(c + 0x20);
        size_t at = low.find(pat);
        return at == std::string::npos ? -1 : int(at);
    }
    // A match at column 0 or 1 is found; the first one further in is the fallback.
    int searchList(const List& l) {
        bool far = false;
        for (size_t i = 0; i < l.lines.size(); ++i) {
            int c = column(l.lines[i], text);
            if (c < 0) continue;
            if (c <= 1) return int(i);
            if (!far) {
                far = true;
                if (!fallbackValid) {
                    fallbackValid = true;
                    fbEntry = l.offset;
                    fbLine = int(i);
                }
            }
        }
        return -1;
    }
    // Brent's test on (entry, line), as the walk stops going round.
    struct Guard {
        uint32_t e;
        uint16_t l;
        // The remembered place is replaced after 1, 2, 4, 8 further steps and so on. Sooner or
        // later it lies on the circle with a span at least as long as the circle, and the walk
        // meets it again.
        uint32_t power = 1, n = 0;
        bool repeats(uint32_t e2, uint16_t l2, uint32_t& steps) {
            // The step that finds the repeat is counted too, as the totals are compared exactly.
            ++steps;
            if (e2 == e && l2 == l) return true;
            if (++n == power) {
                e = e2;
                l = l2;
                power <<= 1;
                n = 0;
            }
            return false;
        }
    };
    // Walks depth first without a stack: the way back up comes from the parent link and parent
    // line stored in each list, not from the path taken down. Links that disagree with the path
    // are followed as they stand.
    int descend(const List* cur, Outcome* o) {
        Guard g{cur->offset, 0};
        uint16_t line = 0;
        for (;;) {
            for (; line < cur->lines.size(); ++line) {
                const List* t = find(cur->target[line]);
                if (!t) continue;
                cur = t;
                if (int f = searchList(*t); f >= 0) {
                    *o = found(t->offset, f);
                    return 1;
                }
                // The loop's ++line wraps the 16-bit 0xFFFF to 0, so the child just entered is
                // gone through from its first line.
                line = 0xFFFF;
                if (g.repeats(t->offset, 0, steps)) return 0;
            }
            if (cur->parent == NONE) return 0;
            // Goes on after the line that led here. If that number is beyond the parent's lines,
            // the inner loop does nothing and the walk climbs further.
            line = uint16_t(cur->parentLine + 1);
            const List* p = find(cur->parent);
            if (!p) return 0;
            cur = p;
            // The way up is guarded as well; two lists naming each other as parent would otherwise
            // never end.
            if (g.repeats(p->offset, line, steps)) return 0;
        }
    }
};

class SearchReferenceTest : public HelpDbTest {
protected:
    void SetUp() override {
        HelpDbTest::SetUp();
        homeAtEveryKeyWait();
    }
};

// The words include pieces such as "Needl" and "eedle", but no two joined by a blank make
// "needle", so a match comes only from withNeedle. With no words drawn the line is empty.
std::string randomLine(std::mt19937& rnd, bool withNeedle) {
    static const char* words[] = {"alpha", "delta", "handler", "india", "vector", "seg",
                                  "node",  "need",  "idle",    "Needl",  "NEEDL",  "eedle"};
    std::string s;
    int n = int(rnd() % 9);
    for (int i = 0; i < n; ++i) {
        if (!s.empty()) s += ' ';
        s += words[rnd() % (sizeof words / sizeof *words)];
    }
    if (withNeedle) {
        // at column 0, 1 or further in, in either case
        const char* forms[] = {"needle", "Needle", "nEEDLE"};
        std::string w = forms[rnd() % 3];
        switch (rnd() % 3) {
        case 0: s = w + " " + s; break;
        case 1: s = " " + w + s; break;
        // After an empty s the match is in column 1 and still counts as near; otherwise it is
        // further in.
        default: s = s + "x" + w; break;
        }
    }
    return s;
}

TEST_F(SearchReferenceTest, SameOutcomeAsTheReferenceWalk) {
  for (bool skips : {false, true}) {
    // the host's own scan, then the skip table of the DOS build
    helpdb::useSkipTable(skips);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + (skips ? " with the skip table" : ""));
        SetUp();
        // The seed alone decides the database, so a failing seed can be repeated, and both scans
        // get the same 60 databases.
        std::mt19937 rnd(seed);
        Reference ref;
        ref.text = "needle";
        int count = 20 + int(rnd() % 60);
        int needles = int(rnd() % 4);   // 0: most walks go through everything
        ref.lists.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            List& l = ref.lists[size_t(i)];
            int lines = int(rnd() % 12) + 1;
            if (rnd() % 15 == 0) lines = 300 + int(rnd() % 200);   // slots beyond the Text Buffer
            // With 1, 2 or 3 drawn, about one line in 400, 800 or 1200 holds the text.
            for (int k = 0; k < lines; ++k)
                l.lines.push_back(randomLine(rnd, needles && rnd() % (uint32_t(needles) * 400) == 0));
            // The match would start in column 2101, so it can only be a fallback.
            if (rnd() % 40 == 0) l.lines[0] = std::string(2100, 'q') + (rnd() % 2 ? "xneedle" : "x");
            if (rnd() % 10 == 0 && lines > 2) {   // split over two lines: no match
                l.lines[1] = "xx need";
                l.lines[2] = "le";
            }
        }
        Builder b("NG", 1);
        std::vector<Item> menuItems;
        for (int i = 0; i < 8; ++i) menuItems.push_back({"item", NONE});
        uint32_t menu = b.menu("Main", menuItems);
        // Holds the text but is no list, so a search that looked into it would end differently
        // from the reference.
        uint32_t longOne = b.longEntry({"needle in a long entry"});
        for (List& l : ref.lists) {
            std::vector<std::pair<std::string, uint32_t>> lines;
            // Targets can only be patched in once every list has its offset.
            for (const std::string& t : l.lines) lines.push_back({t, NONE});
            l.offset = b.shortEntry(lines);
        }
        // Children in a tree below the first lists, then random lines that lead
        // anywhere (up, across, to themselves), to the long entry or past the file.
        for (int i = 0; i < count; ++i) {
            List& l = ref.lists[size_t(i)];
            l.target.assign(l.lines.size(), NONE);
            for (size_t k = 0; k < l.lines.size(); ++k) {
                uint32_t r = rnd() % 100;
                uint32_t t = NONE;
                if (r < 25) {
                    // List i has the children 3i + 1 to 3i + 3, so list 2 has 7, 8 and 9. Lines k
                    // and k + 3 may share a child, whose parentLine is then the later of the two.
                    int child = i * 3 + 1 + int(k % 3);
                    if (child < count) {
                        t = ref.lists[size_t(child)].offset;
                        List& c = ref.lists[size_t(child)];
                        c.parent = l.offset;
                        c.parentLine = uint16_t(k);
                    }
                } else if (r < 30) {
                    t = ref.lists[rnd() % size_t(count)].offset;
                } else if (r < 31) {
                    t = longOne;
                } else if (r < 32) {
                    t = 0x00F00000u;
                }
                l.target[k] = t;
            }
        }
        for (List& l : ref.lists) {
            // Done after the tree is complete, so these links replace proper ones. Parent lines up
            // to 599 often lie beyond the parent's last line.
            if (rnd() % 12 == 0) l.parent = ref.lists[rnd() % size_t(count)].offset;   // may go round
            if (rnd() % 30 == 0) l.parent = longOne;
            if (rnd() % 15 == 0) l.parentLine = uint16_t(rnd() % 600);
            b.patchDword(l.offset + 10, l.parent);
            b.patchWord(l.offset + 8, l.parentLine);
            for (size_t k = 0; k < l.target.size(); ++k)
                b.patchDword(Builder::lineTargetAt(l.offset, int(k)), l.target[k]);
        }
        for (int i = 0; i < 8; ++i) {
            uint32_t e = rnd() % 6 == 0 ? NONE : ref.lists[rnd() % size_t(count)].offset;
            // Item 0 always leads to list 0, the entry that must be current again after Not Found.
            if (i == 0) e = ref.lists[0].offset;
            ref.items.push_back(e);
            b.patchDword(Builder::itemEntryAt(menu, i), e);
        }
        open(b);
        helpdb::loadMenus();
        helpdb::readMenuCount();
        helpdb::startEntry();

        Outcome want = ref.run();
        std::strcpy(search.text, "needle");
        viewer::state.lookupPlacement = 1;
        helpdb::runSearch(false);
        viewer::state.lookupPlacement = 0;

        // The tone is what tells Not Found from the fallback; the fallback ends silently on an
        // entry, like a real match.
        bool beeped = !console_test::machine().tones.empty();
        EXPECT_EQ(search.walkSteps, want.steps);
        EXPECT_EQ(beeped, want.kind == 0);
        if (want.kind != 0) {
            EXPECT_EQ(view.listEntry, want.entry) << "kind " << want.kind;
            EXPECT_EQ(db.current.offset, want.entry);
            EXPECT_EQ(int(view.listLine), want.line);
        } else {
            EXPECT_EQ(db.current.offset, ref.lists[0].offset);
        }
        TearDown();
    }
  }
  // The setting is global and would otherwise stay on for later tests in the same process.
  helpdb::useSkipTable(false);
}

}  // namespace
}  // namespace helpdb_test
