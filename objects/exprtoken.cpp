// expression tokenizer: cuts an expression text into numbers, operators, names, quoted symbols
// and inlet variables.
#include <cstdint>
#include <cstring>

#include "objects/expr_internal.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// One pointer moves through the text: next skips blanks and picks a reader by the first character,
// and a reader that succeeds leaves the pointer just past what it took. expr_tokenize repeats this
// until EX_END, which it stores as well, as the end mark for the parser. A "$" variable also
// changes the object: the first use of an inlet fixes its kind in x->slots, and later uses have to
// agree. The first failure ends the run.
struct OpText {
    const char *text;
    int op;
};

// Longest first, so that "!=" is read before "!" and "<<" before "<".
constexpr OpText kOperators[] = {
    {"!=", OP_NE},   {"&&", OP_LAND},  {"||", OP_LOR},   {"<<", OP_SL},      {"<=", OP_LE},
    {">=", OP_GE},   {">>", OP_SR},    {"==", OP_EQ},    {"!", OP_NOT},      {"&", OP_BAND},
    {"|", OP_BOR},   {"<", OP_LT},     {">", OP_GT},     {"+", OP_ADD},      {"-", OP_SUB},
    {"*", OP_MUL},   {"/", OP_DIV},    {"%", OP_MOD},    {"^", OP_BXOR},     {"~", OP_COMPL},
    {",", OP_COMMA}, {"(", OP_LPAREN}, {")", OP_RPAREN}, {"[", OP_LBRACKET}, {"]", OP_RBRACKET}};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_namechar(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '#';
}

// Decimal numbers are read through this too, so a letter from a to f directly after their digits
// shows up as a digit of 10 or more.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Tokenizer {
  public:
    Tokenizer(t_expr *x, const char *text) : x_(x), p_(text) {}
    bool next(ExprToken &t);

  private:
    bool number(ExprToken &t);
    bool variable(ExprToken &t);
    bool quoted(ExprToken &t);
    bool operator_(ExprToken &t);
    void name(ExprToken &t);
    void skipblanks() {
        while (*p_ == ' ' || *p_ == '\t')
            p_++;
    }

    t_expr *x_;
    const char *p_;
};

// Digits accumulate in a wrapping 32-bit integer; after a "." each digit adds its share to a
// single-precision sum, each step rounded to single as it goes.
bool Tokenizer::number(ExprToken &t) {
    const char *start = p_;
    bool hex = p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X');
    if (hex) p_ += 2;
    uint32_t whole = 0;
    bool fraction = false;
    float sum = 0.0f;
    double scale = 10.0;
    for (;; p_++) {
        char c = *p_;
        int digit = hex_value(c);
        if (c == '.' && !fraction && !hex) {
            fraction = true;
            sum = static_cast<float>(static_cast<t_atom_long>(whole));
        } else if (c == '.' || (digit >= 10 && !hex)) {
            // Reached by a second ".", a "." in a hex number, or a hex letter in a decimal one:
            // "1e5" fails at the "e". In "12g" the "g" is no digit at all, so the number ends and
            // "g" starts the next token.
            error("expr: syntax error %s", start);
            return false;
        } else if (digit < 0) {
            break;
        } else if (fraction) {
            // For "1.25" the sum starts at 1, then gains 2/10 and 5/100.
            sum = static_cast<float>(sum + static_cast<float>(digit / scale));
            scale *= 10.0;
        } else {
            whole = whole * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
        }
    }
    t.kind = fraction ? EX_FLOAT : EX_INT;
    if (fraction)
        t.f = sum;
    else
        t.i = static_cast<t_atom_long>(whole);
    return true;
}

int variable_kind(char c) {
    switch (c) {
    case 'i':
    case 'I': return EX_VINT;
    case 'f':
    case 'F': return EX_VFLOAT;
    case 's':
    case 'S': return EX_VTABLE;
    case '~': return EX_VSIGNAL;
    default: return 0;
    }
}

bool Tokenizer::variable(ExprToken &t) {
    const char *start = p_;
    int kind = variable_kind(p_[1]);
    p_ += 2;
    const char *digits = p_;
    ExprToken n;
    // kind has to be tested first: after a "$" that ends the text, p_ is already past the
    // terminator and must not be read.
    if (!kind || !(is_digit(*p_) || *p_ == '.') || !number(n)) {
        object_error(&x_->ob, "syntax error %s", start);
        return false;
    }
    // number also accepts fractions, so "$i1.5" gets this far. Hex is fine: "$i0x2" means inlet 2.
    if (n.kind != EX_INT) {
        object_error(&x_->ob, "syntax error %s", digits);
        return false;
    }
    // The text counts inlets from 1 and slots from 0, so "$f3" uses slots[2]. The lower bound also
    // catches a number that wrapped to a negative value.
    if (n.i < 1 || n.i > kExprInlets) {
        object_error(&x_->ob, "inlet out of range: %s", digits);
        return false;
    }
    ExprSlot &slot = x_->slots[n.i - 1];
    // A kind of 0 marks an inlet not used yet. "$i1+$i1" passes, "$i1+$f1" does not.
    if (slot.kind && slot.kind != kind) {
        object_error(&x_->ob, "inlets can only have one type: %s", start);
        return false;
    }
    slot.kind = kind;
    t.kind = kind;
    t.slot = n.i - 1;
    return true;
}

// A double quote, a name or a "$s" variable, and the closing quote at once.
bool Tokenizer::quoted(ExprToken &t) {
    const char *start = p_++;
    if (!*p_ || *p_ == '"') {
        object_error(&x_->ob, "empty symbol: %s", start);
        return false;
    }
    // next would skip the blanks itself; doing it here makes inner point at the word for the error
    // message.
    skipblanks();
    const char *inner = p_;
    ExprToken n;
    if (!next(n)) return false;
    if (n.kind == EX_NAME) {
        t.kind = EX_SYM;
        t.sym = gensym(n.name.c_str());
    } else if (n.kind == EX_VTABLE) {
        t.kind = EX_SYMINLET;
        t.slot = n.slot;
    } else {
        object_error(&x_->ob, "bad symbol name: %s", inner);
        return false;
    }
    // Blanks are not skipped before the closing quote, so both "a b" and "a " in quotes end here.
    if (*p_ != '"') {
        object_error(&x_->ob, "missing '\"'");
        return false;
    }
    p_++;
    return true;
}

bool Tokenizer::operator_(ExprToken &t) {
    if (*p_ == ';') {
        object_error(&x_->ob, "expr: ';' not implemented\n");
        return false;
    }
    for (const OpText &o : kOperators) {
        size_t n = std::strlen(o.text);
        if (std::strncmp(p_, o.text, n) == 0) {
            p_ += n;
            t.kind = EX_OP;
            t.op = o.op;
            return true;
        }
    }
    // "==" was matched by the loop above, so only a single "=" gets here.
    if (*p_ == '=')
        object_error(&x_->ob, " =");
    else
        object_error(&x_->ob, "syntax error %s", p_);
    return false;
}

void Tokenizer::name(ExprToken &t) {
    // next calls this only on a letter, "_" or "#", so the name has at least one character; digits
    // may follow.
    const char *start = p_;
    while (is_namechar(*p_))
        p_++;
    t.kind = EX_NAME;
    t.name.assign(start, p_);
}

bool Tokenizer::next(ExprToken &t) {
    skipblanks();
    char c = *p_;
    if (!c) {
        t.kind = EX_END;
        t.i = 0;
        return true;
    }
    if (is_digit(c) || c == '.') return number(t);
    if (c == '$') return variable(t);
    if (c == '"') return quoted(t);
    if (is_letter(c) || c == '_' || c == '#') {
        name(t);
        return true;
    }
    return operator_(t);
}

} // namespace

// Tokens are appended without clearing the list. On failure its last entry is the unfinished token
// and there is no new EX_END.
bool expr_tokenize(t_expr *x, const char *text, std::vector<ExprToken> &tokens) {
    Tokenizer in(x, text);
    do {
        tokens.emplace_back();
        if (!in.next(tokens.back())) return false;
    } while (tokens.back().kind != EX_END);
    return true;
}
