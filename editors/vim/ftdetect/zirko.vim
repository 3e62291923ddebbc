" ZIRKO programs
autocmd BufNewFile,BufRead *.zk setfiletype zirko
