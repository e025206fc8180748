// symbols.cpp -- placeholder until it lands.
#include "core/symbols.h"
