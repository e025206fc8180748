// names.cpp -- placeholder until it lands.
#include "data/names.h"
