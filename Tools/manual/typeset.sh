#!/bin/sh
# typeset.sh GROFF SOURCE OUTPUT: the manual as PDF, its dates fixed (this groff's PDF device
# stamps the time of the run), so that every build writes the same bytes. The dates keep their
# length, so the file's offsets stay right.
set -e
"$1" -ms -Tpdf "$2" | sed -E 's/\(D:[0-9]{14}/(D:19700101000000/g' > "$3.part"
mv "$3.part" "$3"
