/* The host contract must compile as plain C11: a host written in C includes it. */
#include "host/effect_host.h"

int vozezuvaHostHeaderIsC11(void) {
    ParamRecord record = {0};
    StringTableDescriptor descriptor = {0};
    HostInput in = {0};
    HostOutput out = {0};
    (void)in;
    (void)out;
    (void)descriptor;
    return record.type == PARAM_TYPE_POPUP && sizeof(StringTableSlot) == 32;
}
