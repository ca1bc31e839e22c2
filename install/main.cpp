#include "install/menu.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"

int main()
{
    dos_start();
    console_start();
    run_menu();
}
