@WORK@/main.bin: @WORK@/main.scr @WORK@/part.scr @WORK@/cmds.scr @WORK@/my\ part$$\#.scr
