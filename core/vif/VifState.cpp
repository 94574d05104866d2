/*
 * Defines the single global vif1State, which starts zeroed as static storage.
 */
#include "vif/VifState.h"

VifState vif1State;
