@WORK@/main.bin: @WORK@/main.scr @WORK@/•\.scr @WORK@/inc/•\.scr
