#include "advert_sequence.h"
#include "dos.h"

int main()
{
    dos_start();
    show_advert();
}
