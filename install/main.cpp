/*
 * Starts the runtime, DOS and console layers, then enters the menu, which never returns.
 */
#include "install/menu.h"
#include "platform/dos/dos.h"
#include "platform/console/console.h"
#include "platform/runtime/runtime.h"

int main()
{
    runtime::start(runtime::signal_policy::interactive);
    dos::start();
    crt::start();
    run_menu();
}
