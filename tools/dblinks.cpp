// Parent, previous and next links.
//
// Parent Offset/Line: the short entry line that first leads to the entry, in
// the order the engine's all-entries search walks (menus and items in order,
// each list depth first, line by line; then entries nothing leads to, in
// order). The search climbs back through these links instead of keeping a
// stack, so they must form the tree of that walk: a line that would close a
// cycle never becomes a parent. Parent Menu/Item: the first menu item that
// leads to the entry, else that of its nearest ancestor. Previous/Next: long
// entries on consecutive lines of the list that is their parent.
#include <string>
#include <vector>

#include "dbformat.h"

namespace lvdb {

// Works in passes over arrays indexed like db.entries: menu items are noted, a walk with an
// explicit stack assigns parents, then menu positions are inherited up the parent chain, and long
// neighbours are joined. The order matters, since the last two passes read the finished parents.
// Overrides are laid on top at the end, so they change their own entry's fields and nothing
// derived from them. pruneOverrides runs the same computation without overrides and clears those
// that say nothing new.
std::vector<Links> computeLinks(const Database& db, const std::string& fileName, std::vector<std::string>* warnings,
                                bool applyOverrides) {
    const size_t n = db.entries.size();
    std::vector<Links> links(n);
    std::vector<bool> hasParent(n, false), expanded(n, false);
    std::vector<int16_t> directMenu(n, -1), directItem(n, -1);

    auto warn = [&](int line, const std::string& msg) {
        if (!warnings) return;
        warnings->push_back((fileName.empty() ? std::string() : fileName + ":" + std::to_string(line) + ": ") +
                            "warning: " + msg);
    };
    // The bound of n + 1 steps ends the climb even if the chain had a loop. Chains here hold entry
    // references, because hasParent is set only together with Ref::to.
    auto isAncestorOrSelf = [&](size_t a, size_t b) {  // a on b's parent chain
        for (size_t steps = 0; steps <= n; ++steps) {
            if (a == b) return true;
            if (!hasParent[b]) return false;
            b = links[b].parent.entry;
        }
        return false;
    };

    std::vector<size_t> roots;
    for (size_t m = 0; m < db.menus.size(); ++m)
        for (size_t i = 0; i < db.menus[m].items.size(); ++i) {
            const Ref& t = db.menus[m].items[i].target;
            if (t.kind != Ref::Entry) continue;
            // The first item to name an entry keeps it: if menu 0 item 2 and menu 1 item 0 both
            // lead to entry 5, it gets 0 and 2. -1 means that no item names it.
            if (directMenu[t.entry] < 0) {
                directMenu[t.entry] = static_cast<int16_t>(m);
                directItem[t.entry] = static_cast<int16_t>(i);
            }
            roots.push_back(t.entry);
        }
    // Appending every entry also covers those no menu leads to. Duplicates do no harm, since an
    // expanded root is skipped.
    for (size_t e = 0; e < n; ++e) roots.push_back(e);

    struct Frame { size_t entry, line; };
    std::vector<Frame> stack;
    for (size_t root : roots) {
        if (expanded[root]) continue;
        expanded[root] = true;
        if (!db.entries[root].isLong) stack.push_back({root, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            const Entry& s = db.entries[f.entry];
            if (f.line >= s.lines.size()) { stack.pop_back(); continue; }
            // Advance before descending, so that this frame resumes at the next line. The index
            // and the entry are copied because the push_back below may move the stack and leave f
            // dangling.
            size_t li = f.line++;
            size_t from = f.entry;
            const Ref& t = s.lines[li].target;
            if (t.kind != Ref::Entry) continue;
            size_t te = t.entry;
            bool targetShort = !db.entries[te].isLong;
            // The first line to arrive wins, unless it would close a loop. If A leads to B and B
            // back to A, B gets parent A, while A, already B's ancestor, stays without one and the
            // line is reported. A second link to a long entry passes silently.
            if (!hasParent[te] && !isAncestorOrSelf(te, from)) {
                hasParent[te] = true;
                links[te].parent = Ref::to(from);
                links[te].parentLine = static_cast<uint16_t>(li);
            } else if (targetShort) {
                if (isAncestorOrSelf(te, from))
                    warn(s.lines[li].srcLine, "this line leads back to '" + db.entries[te].name +
                                                  "', which leads here: the search through all short entries "
                                                  "would not end");
                else
                    warn(s.lines[li].srcLine, "short entry '" + db.entries[te].name +
                                                  "' is already reached from another line: the search through "
                                                  "all short entries may loop or miss entries");
            }
            // Being walked and having a parent are separate: an entry walked as a root can still
            // gain a parent from a later line, but its own lines are not walked twice.
            if (!expanded[te]) {
                expanded[te] = true;
                if (targetShort) stack.push_back({te, 0});
            }
        }
    }

    for (size_t e = 0; e < n; ++e) {
        size_t a = e;
        for (size_t steps = 0; steps <= n; ++steps) {
            // The test starts with the entry itself, so its own menu item outranks an ancestor's.
            // If menu 1 item 3 leads to A and A to B, B inherits 1 and 3; with no such ancestor
            // both stay -1.
            if (directMenu[a] >= 0) {
                links[e].parentMenu = directMenu[a];
                links[e].parentItem = directItem[a];
                break;
            }
            if (!hasParent[a]) break;
            a = links[a].parent.entry;
        }
    }

    for (size_t s = 0; s < n; ++s) {
        const Entry& list = db.entries[s];
        if (list.isLong) continue;
        // Written as li + 1 < size because size() - 1 would wrap around for an empty list.
        for (size_t li = 0; li + 1 < list.lines.size(); ++li) {
            const Ref& x = list.lines[li].target;
            const Ref& y = list.lines[li + 1].target;
            if (x.kind != Ref::Entry || y.kind != Ref::Entry || x.entry == y.entry) continue;
            if (!db.entries[x.entry].isLong || !db.entries[y.entry].isLong) continue;
            const Links& lx = links[x.entry];
            const Links& ly = links[y.entry];
            // Both entries must have exactly these lines as parent. For lines X, Y, Z where Y has
            // its parent elsewhere, neither pair is joined, and X and Z are not linked across the
            // gap.
            if (lx.parent != Ref::to(s) || lx.parentLine != li || ly.parent != Ref::to(s) || ly.parentLine != li + 1)
                continue;
            links[x.entry].next = y;
            links[y.entry].previous = x;
        }
    }

    if (applyOverrides)
        for (size_t e = 0; e < n; ++e) {
            const LinkOverrides& o = db.entries[e].overrides;
            Links& l = links[e];
            if (o.parent) l.parent = *o.parent;
            if (o.parentLine) l.parentLine = *o.parentLine;
            if (o.parentMenu) l.parentMenu = *o.parentMenu;
            if (o.parentItem) l.parentItem = *o.parentItem;
            if (o.previous) l.previous = *o.previous;
            if (o.next) l.next = *o.next;
        }
    return links;
}

void pruneOverrides(Database& db) {
    std::vector<Links> computed = computeLinks(db, {}, nullptr, false);
    for (size_t e = 0; e < db.entries.size(); ++e) {
        LinkOverrides& o = db.entries[e].overrides;
        const Links& c = computed[e];
        if (o.parent.value_or(c.parent) == c.parent && o.parentLine.value_or(c.parentLine) == c.parentLine) {
            o.parent.reset();
            o.parentLine.reset();
        } else {
            if (!o.parent) o.parent = c.parent;
            if (!o.parentLine) o.parentLine = c.parentLine;
        }
        if (o.parentMenu.value_or(c.parentMenu) == c.parentMenu && o.parentItem.value_or(c.parentItem) == c.parentItem) {
            o.parentMenu.reset();
            o.parentItem.reset();
        } else {
            if (!o.parentMenu) o.parentMenu = c.parentMenu;
            if (!o.parentItem) o.parentItem = c.parentItem;
        }
        // Previous and next have a directive each, so they can be dropped independently.
        if (o.previous && *o.previous == c.previous) o.previous.reset();
        if (o.next && *o.next == c.next) o.next.reset();
    }
}

}  // namespace lvdb
