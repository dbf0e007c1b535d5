// The Related Topics menu of a long entry and the one-deep "PREVIOUS ENTRY" link.
#pragma once
#include <stdint.h>

namespace helpdb {

struct RelatedMenu {
    uint8_t open;
    uint8_t bottom;       // placed at the bottom of the screen
    uint16_t menuTop;     // screen row of the box's top border
    uint16_t bar, barOld;
    uint16_t width;
};
extern RelatedMenu relatedMenu;

void openRelatedTopics();
void relatedUp();
void relatedDown();
void relatedFirst();
void relatedLast();
// The first topic whose prompt starts with ch (lowered) gets the bar; false if none.
bool relatedLetter(uint16_t ch);
void chooseRelatedTopic();
void closeRelatedTopics();
// Menu closed, link offer and counts cleared: a new database.
void resetRelated();

}  // namespace helpdb
