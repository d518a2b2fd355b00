#pragma once

// Every time limit of an exchange with the service passes through here. TEVANO_TEST_TIME_LIMIT_MS, a
// whole number of milliseconds, cuts every longer limit down to it, so a test sees a limit end without
// waiting it out; it is read once, at the first exchange (at start-up, the version check), and a value
// that is not a positive number leaves every limit as it is.
int effective_time_limit_ms(int limit_ms);
