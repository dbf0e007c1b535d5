// Reading the Options File LV.CLP at start-up.
#pragma once

void readOptionsFile();
