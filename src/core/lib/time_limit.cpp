/*
 * Cuts time limits down to a test value taken from the environment, if there is one.
 */
#include "lib/time_limit.h"

#include <QtGlobal>

namespace {

int test_time_limit_ms()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TEVANO_TEST_TIME_LIMIT_MS", &ok);
    return ok && ms > 0 ? ms : 0;
}

} // namespace

int effective_time_limit_ms(int limit_ms)
{
    static const int override_ms = test_time_limit_ms();
    // A limit of zero or less is cut too: with an override of 500, both 30000 and 0 become 500,
    // while 200 stays.
    if (override_ms > 0 && (limit_ms <= 0 || limit_ms > override_ms))
        return override_ms;
    return limit_ms;
}
