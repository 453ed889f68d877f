/*
 * Holds the process-wide values in one instance, built on first call.
 */
#include "ProcessValues.h"

namespace online {

ProcessValues& processValues() {
    static ProcessValues values;
    return values;
}

}  // namespace online
