/* vek_commonsyms.h: the numbered table of frequent symbols that code reads instead of gensym.
   Threads: any thread. */
#ifndef VEK_COMMONSYMS_H
#define VEK_COMMONSYMS_H

#include "vek_types.h"

VEK_BEGIN_C

/* Words of the table: word 0 the version, words 1 to 1454 one symbol each. */
#define COMMON_SYMBOLS_WORDS 1455
/* Value of word 0. */
#define COMMON_SYMBOLS_VERSION 500

typedef union common_symbols_word {
    t_ptr_int cw_long;
    t_symbol *cw_sym;
} t_common_symbols_word;

/* Word n holds slot n: slot numbers are fixed, new names only ever follow the last one. */
typedef struct common_symbols {
    t_common_symbols_word cs_words[COMMON_SYMBOLS_WORDS];
} t_common_symbols;

/* The process-wide table, filled first when missing; never freed. Null only when its block
   cannot be allocated. */
VEK_EXPORT t_common_symbols *common_symbols_gettable(void);
/* Fills the table unless it exists; mess_init calls it last. */
VEK_EXPORT void common_symbols_init(void);

VEK_END_C

#endif
