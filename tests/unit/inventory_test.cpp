// The state inventory's lifetimes hold: every item a Popup Run sets back is at its
// start value after one, however dirty it was before and however the run ended.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resident_fixture.h"
#include "startup/inventory.h"
#include "transfer/paste.h"

namespace {

using namespace resident_test;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t F7 = 0x41;

Bytes bytesOf(const StateItem& i) {
    const uint8_t* p = static_cast<const uint8_t*>(i.address);
    return Bytes(p, p + i.size);
}

class PerPopupState : public ResidentFixture {
protected:
    std::vector<const StateItem*> items;
    std::vector<Bytes> start;

    // LV resident over KeyEcho; the per-popup items at their start values, noted,
    // then dirtied.
    void loadAndDirty() {
        actions.clear();
        ASSERT_EQ(load(), 0);
        m().startApplication(App::KeyEcho);
        run();
        items.clear();
        start.clear();
        for (uint16_t k = 0; k < STATE_ITEMS; ++k) {
            const StateItem& i = stateInventory[k];
            if (i.lifetime != Lifetime::PerPopup) continue;
            if (i.reset)
                i.reset();
            else
                std::memset(i.address, 0, i.size);
            items.push_back(&i);
            start.push_back(bytesOf(i));
            std::memset(i.address, 0xA5, i.size);
        }
        ASSERT_FALSE(items.empty());
    }
    void expectBackAtStart() {
        for (size_t k = 0; k < items.size(); ++k) EXPECT_EQ(bytesOf(*items[k]), start[k]) << items[k]->name;
    }
};

TEST_F(PerPopupState, IsBackAtItsStartValueAfterAPopupRun) {
    struct Case {
        const char* what;
        std::vector<uint8_t> keys;   // after the hot key
        std::string typed;           // what the application gets
    };
    const Case cases[] = {
        {"opened and closed", {F10}, ""},
        {"Mark & Paste confirmed", {F7, DOWN, ENTER}, "first line\rsecond line\r"},
        {"Mark & Paste left with Esc", {F7, DOWN, ESC, F10}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadAndDirty();
        hotKey();
        for (uint8_t k : c.keys) key(k);
        run();
        EXPECT_FALSE(viewerShown());
        expectBackAtStart();
        // The paste's later steps leave them alone too.
        for (int t = 0; t < 100 && transfer::pasteState.running; ++t) run(1);
        EXPECT_FALSE(transfer::pasteState.running);
        std::string typed;
        for (uint16_t w : m().appKeys)
            if (uint8_t(w)) typed += char(uint8_t(w));
        EXPECT_EQ(typed, c.typed);
        expectBackAtStart();
    }
}

}  // namespace
