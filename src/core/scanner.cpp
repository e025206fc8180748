// scanner.cpp -- placeholder until it lands.
#include "core/scanner.h"
