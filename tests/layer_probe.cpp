// Compiled by the layer_direction tests with one layer's include root: includes the
// header the test names, so the compile succeeds exactly when that header is visible.
#include KW_PROBE_HEADER
