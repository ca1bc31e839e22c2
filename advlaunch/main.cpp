/*
 * Starts the runtime, then the DOS layer, and only then shows the advert.
 */
#include "advlaunch/advert_sequence.h"
#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"

int main()
{
    runtime::start(runtime::signal_policy::hold_to_end);
    dos::start();
    show_advert();
}
