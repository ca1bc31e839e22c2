#include "advlaunch/advert_sequence.h"
#include "platform/dos/dos.h"

int main()
{
    dos::start();
    show_advert();
}
