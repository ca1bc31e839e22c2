#include "install/menu.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"

int main()
{
    dos::start();
    crt::start();
    run_menu();
}
