#!/bin/bash
echo $$ > /tmp/sx/adv.pid
exec env -u DISPLAY /work/wt/sixel/build/bin/bbsadvert
