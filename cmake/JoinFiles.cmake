# Build-time: concatenates FILES ('|'-separated, in order) into OUT, each
# file followed by a newline. Written through a temporary so a failed join
# never leaves half a file.
string(REPLACE "|" ";" files "${FILES}")
file(WRITE ${OUT}.tmp "")
foreach(f ${files})
  file(READ ${f} text)
  file(APPEND ${OUT}.tmp "${text}\n")
endforeach()
file(RENAME ${OUT}.tmp ${OUT})
