// Every layout test finds the fonts made, however the tests are split over processes.
#include "tests/SharedGraphics.h"

QV_TEST_SHARED_GRAPHICS();
