/*
 * Defines the module-wide root pointer, null until it is bound.
 */
#include "bridge/tessel/root.h"

tessel::cRoot* g_root = nullptr;
