" Vim syntax file
" Language:    ZIRKO
" Filenames:   *.zk
"
" Lines as the loader reads them: a semicolon ends the line wherever it stands; DEFINE and
" USES lines by their first letters in any case; every other line by its first byte: the
" start line PROGRAM, a print line [TEXT], a label line {NAME} or ={NAME}=, and the
" statements ** return, * call, # jump, $ store, P push, M move, ? save, ~ service, whose
" bracketed reverse-Polish expressions hold literals, operators and macro names.

scriptencoding utf-8

if exists("b:current_syntax")
  finish
endif

syn case match
syn sync minlines=1

" Statement lines first: a line that matches a later item at the same place takes that one.
syn match zirkoStatementLine "^[ \t]*[$PpMm#*?~][^;]*" contains=zirkoControl,zirkoStatement,zirkoExpression,zirkoReference
syn match zirkoControl   "^[ \t]*\zs\%(\*\*\|[*#]\)" contained
syn match zirkoStatement "^[ \t]*\zs[$PpMm?~]" contained
" An expression runs to ')' or ']' outside quoted runs, and at most to the line's end.
syn region zirkoExpression matchgroup=zirkoBracket start="[(\[]" end="[)\]]" end="$" contained
      \ contains=zirkoString,zirkoNumber,zirkoOperator,zirkoMacro
syn match zirkoString   "'[^']*'\=" contained
syn match zirkoNumber   "[0-9]\+" contained
" ~H and hexadecimal digits; any other base letter (B) and binary digits; digits 0-9, A-F.
syn match zirkoNumber   "\~[^)\]]\=[0-9A-F]*" contained
syn match zirkoNumber   "\~[Hh][0-9A-F]*" contained
syn match zirkoOperator "[,^+\-*/%&.\\#:|!@?$\"]" contained
" Any other word is a macro's name; the letters S, P, p, G and g alone are operators.
syn match zirkoMacro    "[A-Za-z_А-яЁё][A-Za-z_А-яЁё0-9]*" contained
syn match zirkoOperator "[A-Za-z_А-яЁё]\@<![SPpGg][A-Za-z_А-яЁё]\@!" contained
syn match zirkoReference "<[^>]*>" contained

syn match zirkoProgram "^[ \t]*[Pp][Rr][Oo][Gg][Rr][Aa][Mm]\ze[ \t]*\%(;\|$\)"
" A print line writes its text up to the first ']' as it stands; the rest is never run.
syn match zirkoPrint   "^[ \t]*\[[^\];]*\]\=" nextgroup=zirkoIgnored
syn match zirkoIgnored "[^;]\+" contained
syn match zirkoLabel   "^[ \t]*=\={[^};]*}=\="

" DEFINE NAME='VALUE': the name follows the first space, up to a space or '='. The
" unlinked groups hold what lies between the parts.
syn match zirkoDefine      "^[ \t]*[Dd][Ee][Ff][Ii][Nn][Ee][^ ;]*" nextgroup=zirkoDefineSpace
syn match zirkoDefineSpace " \+" contained nextgroup=zirkoMacroName
syn match zirkoMacroName   "[^ =;]\+" contained nextgroup=zirkoDefineRest
syn match zirkoDefineRest  "[^';]*" contained nextgroup=zirkoDefineValue
syn match zirkoDefineValue "'[^';]*'" contained
" USES 'FILE': the name follows the first space and the blanks and apostrophes after it.
syn match zirkoUses        "^[ \t]*[Uu][Ss][Ee][Ss][^ ;]*" nextgroup=zirkoUsesSpace
syn match zirkoUsesSpace   " [ ']*" contained nextgroup=zirkoFileName
syn match zirkoFileName    "[^';]\+\ze'" contained

syn match zirkoComment ";.*$" contains=@Spell

hi def link zirkoComment     Comment
hi def link zirkoIgnored     Comment
hi def link zirkoControl     Statement
hi def link zirkoStatement   Statement
hi def link zirkoProgram     Keyword
hi def link zirkoBracket     Delimiter
hi def link zirkoString      String
hi def link zirkoNumber      Number
hi def link zirkoOperator    Operator
hi def link zirkoMacro       Macro
hi def link zirkoMacroName   Macro
hi def link zirkoDefine      Define
hi def link zirkoDefineValue String
hi def link zirkoUses        Include
hi def link zirkoFileName    String
hi def link zirkoPrint       String
hi def link zirkoLabel       Function
hi def link zirkoReference   Identifier

let b:current_syntax = "zirko"
