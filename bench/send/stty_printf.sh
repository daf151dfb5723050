#!/bin/sh
# fgen-send's job done with the system's own tools, for a side-by-side
# measurement: configure the line (9600 baud, 8 data bits, no parity, one stop
# bit, no flow control, raw), then write one command.
#
#   stty_printf.sh PORT FREQ
stty -F "$1" 9600 cs8 -parenb -cstopb -crtscts raw && printf '%s\r' "$2" >"$1"
