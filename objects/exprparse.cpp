// expression parser: matches groups and names in the token list and compiles it, splitting at the
// rightmost operator of the lowest precedence, into a postfix program.
#include <cstdio>
#include <cstdint>

#include "objects/expr_internal.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Two passes turn a token list into instructions. expr_match walks the list once and rewrites it
// in place: openers get the index of their closer, names become functions or tables, and a minus
// without a left operand becomes a negation. expr_parse relies on those marks: Parser only reads
// the tokens, cuts a range at an operator, compiles the pieces recursively and appends the
// operator after its operands. So expr_match must have succeeded on the same list first, and both
// passes need the EX_END token at its end.
bool is_op(const ExprToken &t, int op) {
    return t.kind == EX_OP && t.op == op;
}

bool is_closer(const ExprToken &t) {
    return is_op(t, OP_RPAREN) || is_op(t, OP_RBRACKET);
}

class Matcher {
  public:
    Matcher(t_expr *x, std::vector<ExprToken> &tokens) : x_(x), t_(tokens) {}
    // Walks from i until the closer (0 at the top level); the index it stopped at, or npos.
    size_t walk(size_t i, int closer, int depth);

  private:
    bool name(size_t i);
    size_t group(size_t i, int depth);

    t_expr *x_;
    std::vector<ExprToken> &t_;
};

constexpr size_t npos = static_cast<size_t>(-1);
// The split point is the rightmost operator whose precedence is at most the lowest seen so far,
// which starts above every operator's.
constexpr int kAboveEveryOperator = 100;

bool Matcher::name(size_t i) {
    ExprToken &t = t_[i];
    // Reading one past the name stays inside the list because EX_END is its last token. An opener
    // found there is still a plain EX_OP, since walk goes from left to right and group retypes it
    // later.
    const ExprToken &after = t_[i + 1];
    if (is_op(after, OP_LPAREN)) {
        t.func = expr_findfunc(t.name.c_str());
        if (!t.func) {
            object_error(&x_->ob, "function %s not found", t.name.c_str());
            return false;
        }
        t.kind = EX_FUNC;
    } else if (is_op(after, OP_LBRACKET)) {
        t.kind = EX_TABLE;
        t.sym = gensym(t.name.c_str());
    } else {
        object_error(&x_->ob, "bad string \"%s\"", t.name.c_str());
        return false;
    }
    return true;
}

// An opener at i becomes a group pointing at its closer; the index of the closer, or npos.
size_t Matcher::group(size_t i, int depth) {
    // walk and group call each other once per open group, so this limit also bounds the depth of
    // the recursion.
    if (depth >= kExprNestingMax) {
        object_error(&x_->ob, "expression nested too deeply");
        return npos;
    }
    bool paren = t_[i].op == OP_LPAREN;
    size_t closer = walk(i + 1, paren ? OP_RPAREN : OP_RBRACKET, depth + 1);
    if (closer == npos) return npos;
    // Only the opener is retyped, and only once its closer is known. The closer stays an EX_OP,
    // which the minus rule in walk depends on.
    t_[i].kind = paren ? EX_PAREN : EX_BRACKET;
    t_[i].match = closer;
    return closer;
}

size_t Matcher::walk(size_t i, int closer, int depth) {
    const ExprToken *prev = nullptr;
    for (;; i++) {
        ExprToken &t = t_[i];
        if (t.kind == EX_END) {
            if (!closer) return i;
            object_error(&x_->ob, "open %s not matched",
                         closer == OP_RPAREN ? "parenthesis" : "bracket");
            return npos;
        }
        // A minus is a negation at the start of a walk or after an operator that is not a closer.
        // In "3-(-2)" the first minus follows 3 and stays OP_SUB; the second starts the walk of
        // the group, where prev is null, and becomes OP_NEG.
        if (is_op(t, OP_SUB) && (!prev || (prev->kind == EX_OP && !is_closer(*prev))))
            t.op = OP_NEG;
        if (is_op(t, OP_LPAREN) || is_op(t, OP_LBRACKET)) {
            // i lands on the closer and the loop then steps past it. prev is the closer too, so
            // the minus in "(3)-2" stays a subtraction.
            i = group(i, depth);
            if (i == npos) return npos;
            prev = &t_[i];
            continue;
        }
        if (is_closer(t)) {
            if (t.op == closer) return i;
            object_error(&x_->ob, "parenthesis or brackets not matched");
            return npos;
        }
        if (t.kind == EX_NAME && !name(i)) return npos;
        prev = &t;
    }
}

// One entry of the token list as ex_print shows it.
void print_token(const ExprToken &t) {
    static const char *const kOpText[] = {
        ";",  ",", "||", "&&", "|", "^", "&", "!=", "==", ">=", ">", "<=", "<", ">>",
        "<<", "-", "+",  "%",  "/", "*", "-", "~",  "!",  "]",  "[", ")",  "("};
    switch (t.kind) {
    case EX_INT: post("%ld ", static_cast<long>(t.i)); break;
    case EX_FLOAT: post("%f ", static_cast<double>(t.f)); break;
    case EX_OP: {
        // The low 16 bits of an operator code, counted from 1, select the text: 1 gives ";" and 27
        // gives "(". The order of the table has to follow the OP_ codes.
        const char *s = kOpText[(t.op & 0xffff) - 1];
        if (s[1])
            post("%s", s);
        else if (s[0] == ']' || s[0] == ')')
            post("%c ", s[0]);
        else
            post("%c", s[0]);
        break;
    }
    case EX_NAME: post("%s ", t.name.c_str()); break;
    case EX_FUNC: post("%s ", t.func->name); break;
    case EX_TABLE: post("%s ", t.sym->s_name); break;
    case EX_SYM: post("\"%s\" ", t.sym->s_name); break;
    case EX_SYMINLET: post("\"$s%ld\" ", static_cast<long>(t.slot)); break;
    case EX_VINT: post("$i%ld ", static_cast<long>(t.slot)); break;
    case EX_VFLOAT: post("$f%ld ", static_cast<long>(t.slot)); break;
    case EX_VTABLE: post("$s%ld ", static_cast<long>(t.slot)); break;
    case EX_VSIGNAL: post("$~%ld ", static_cast<long>(t.slot)); break;
    case EX_PAREN: post("%c", '('); break;
    case EX_BRACKET: post("%c", '['); break;
    default: break;
    }
}

class Parser {
  public:
    Parser(t_expr *x, const std::vector<ExprToken> &tokens, std::vector<ExprInstr> &out)
        : x_(x), t_(tokens), out_(out) {}
    // Compiles the tokens [begin, end); argc counts the commas of an argument list, or is null.
    bool parse(size_t begin, size_t end, int *argc);

  private:
    size_t unit_end(size_t i) const;
    bool single(size_t i, size_t end, int *argc);
    bool group(size_t i);
    bool function(size_t i);
    bool table(size_t i, size_t end);
    bool split(size_t begin, size_t end, size_t at, size_t units, int *argc);
    bool fail(size_t from, size_t end, const char *text);
    // Callers fill in func or value through out_.back() right afterwards, so nothing else may be
    // emitted in between.
    void emit(int code, int arg = 0) {
        ExprInstr in{};
        in.code = code;
        in.arg = arg;
        out_.push_back(in);
    }

    t_expr *x_;
    const std::vector<ExprToken> &t_;
    std::vector<ExprInstr> &out_;
};

// A parse error: the text, then the tokens from the offending one and an empty line.
bool Parser::fail(size_t from, size_t end, const char *text) {
    object_error(&x_->ob, "%s", text);
    for (size_t i = from; i < end; i++)
        print_token(t_[i]);
    post("%s", "");
    return false;
}

// The index after the unit at i: a group, a function or table with its group, or one token.
size_t Parser::unit_end(size_t i) const {
    const ExprToken &t = t_[i];
    if (t.kind == EX_PAREN || t.kind == EX_BRACKET) return t.match + 1;
    // In "f(1)+2" the function is token 0 and its closer token 3, so the unit ends at 4, the index
    // of the "+".
    const ExprToken &after = t_[i + 1];
    if (t.kind == EX_FUNC && after.kind == EX_PAREN) return after.match + 1;
    if ((t.kind == EX_TABLE || t.kind == EX_VTABLE) && after.kind == EX_BRACKET)
        return after.match + 1;
    return i + 1;
}

bool Parser::group(size_t i) {
    const ExprToken &t = t_[i];
    if (t.match == i + 1)
        return fail(i, t.match + 1, t.kind == EX_PAREN ? "empty \"()\"" : "empty \"[]\"");
    // The null argc makes the range refuse commas and symbols, even when the group stands inside a
    // function's arguments.
    return parse(i + 1, t.match, nullptr);
}

bool Parser::function(size_t i) {
    const ExprToken &t = t_[i];
    const ExprToken &args = t_[i + 1];
    // Matcher makes a name an EX_FUNC only in front of "(", so the next token is the argument
    // group. Its closer at i + 2 means there is nothing between the two.
    if (args.match == i + 2) return fail(i, args.match + 1, "missing argument");
    int commas = 0;
    if (!parse(i + 2, args.match, &commas)) return false;
    // Arguments are one more than the commas between them: "f(1,2,3)" leaves commas at 2 and fits
    // a function whose argc is 3. Their code has already been emitted when the count turns out
    // wrong.
    if (commas + 1 != t.func->argc) {
        char text[96];
        std::snprintf(text, sizeof text, "function \"%s\" needs %ld arguments", t.func->name,
                      static_cast<long>(t.func->argc));
        return fail(i, args.match + 1, text);
    }
    emit(EC_CALL, t.func->argc);
    out_.back().func = t.func;
    return true;
}

// The index first, then the read; a table inlet is checked for its name before the index runs.
bool Parser::table(size_t i, size_t end) {
    const ExprToken &t = t_[i];
    // A named table has its bracket, or Matcher would have refused the name. A table inlet such as
    // "$s1" can stand alone and is caught here.
    if (i + 1 >= end || t_[i + 1].kind != EX_BRACKET)
        return fail(i, end, "tables need left bracket");
    const ExprToken &index = t_[i + 1];
    if (index.match == i + 2) return fail(i, index.match + 1, "empty \"[]\"");
    if (t.kind == EX_VTABLE) emit(EC_TABLE_CHECK, t.slot);
    if (!parse(i + 2, index.match, nullptr)) return false;
    if (t.kind == EX_VTABLE) {
        emit(EC_TABLE_INLET, t.slot);
    } else {
        emit(EC_TABLE);
        out_.back().value.s = t.sym;
    }
    return true;
}

bool Parser::single(size_t i, size_t end, int *argc) {
    const ExprToken &t = t_[i];
    switch (t.kind) {
    case EX_INT:
    case EX_FLOAT:
        emit(EC_CONST);
        out_.back().value.kind = t.kind;
        out_.back().value.i = t.i;
        return true;
    case EX_VINT: emit(EC_INLET_INT, t.slot); return true;
    case EX_VFLOAT: emit(EC_INLET_FLOAT, t.slot); return true;
    case EX_VSIGNAL: emit(EC_INLET_SIGNAL, t.slot); return true;
    case EX_SYM:
    case EX_SYMINLET:
        // argc is set only while a function's arguments are compiled, so it also tells whether a
        // symbol may stand here.
        if (!argc) return fail(i, end, "symbols allowed for functions only");
        if (t.kind == EX_SYMINLET) {
            emit(EC_INLET_SYM, t.slot);
        } else {
            emit(EC_CONST);
            out_.back().value.kind = EX_SYM;
            out_.back().value.s = t.sym;
            // A symbol constant carries its address as an integer as well, the same form
            // expr_tableread returns for the index -1.
            out_.back().value.i = static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(t.sym));
        }
        return true;
    case EX_PAREN:
    case EX_BRACKET: return group(i);
    case EX_FUNC: return function(i);
    case EX_TABLE:
    case EX_VTABLE: return table(i, end);
    default: return fail(i, end, "missing operand");
    }
}

bool Parser::split(size_t begin, size_t end, size_t at, size_t units, int *argc) {
    int op = t_[at].op;
    // parse has refused an operator in last place, so with two units the operator comes first and
    // the other unit is its operand. "-5" emits the constant 5 and then OP_NEG.
    if (units == 2) {
        if (op != OP_NEG && op != OP_COMPL && op != OP_NOT)
            return fail(at, end, "not a uniary operator");
        if (!parse(at + 1, end, argc)) return false;
        emit(op);
        return true;
    }
    if (at == begin) return fail(at, end, "missing operand");
    // Left operand, right operand, then the operator: this order makes the program postfix. A
    // comma emits nothing and is only counted; argc is not null there, because parse rejects a
    // comma without it.
    if (!parse(begin, at, argc) || !parse(at + 1, end, argc)) return false;
    if (op == OP_COMMA)
        ++*argc;
    else
        emit(op);
    return true;
}

bool Parser::parse(size_t begin, size_t end, int *argc) {
    // An empty expression arrives as the range 0 to 0 and fails here without a message.
    if (begin >= end) return false;
    size_t at = end;
    int lowest = kAboveEveryOperator;
    size_t units = 0;
    // Stepping by whole units hides the operators inside groups; they are looked at when the group
    // itself is parsed.
    for (size_t i = begin; i < end; i = unit_end(i), units++) {
        const ExprToken &t = t_[i];
        if (t.kind != EX_OP) continue;
        if (t.op == OP_COMMA && (!argc || i == begin || i + 1 == end))
            return fail(i, end, "illegal comma");
        if (i + 1 == end) return fail(i, end, "missing operand");
        // Accepting an equal precedence moves the split to the right and so groups from the left.
        // "8-3-2" has its minuses at 1 and 3, splits at 3 and emits 8 3 - 2 -, which is 3.
        if (expr_precedence(t.op) <= lowest) {
            lowest = expr_precedence(t.op);
            at = i;
        }
    }
    // This test comes first because a lone operand also leaves at equal to end.
    if (units == 1) return single(begin, end, argc);
    if (at == end) return fail(begin, end, "missing operation");
    return split(begin, end, at, units, argc);
}

} // namespace

// The rewriting is done token by token, so a failure leaves the list partly changed.
bool expr_match(t_expr *x, std::vector<ExprToken> &tokens) {
    return Matcher(x, tokens).walk(0, 0, 0) != npos;
}

// The range leaves out the final EX_END, so tokens must not be empty. On failure program keeps the
// instructions emitted so far, without an EC_END.
bool expr_parse(t_expr *x, const std::vector<ExprToken> &tokens, std::vector<ExprInstr> &program) {
    if (!Parser(x, tokens, program).parse(0, tokens.size() - 1, nullptr)) return false;
    program.emplace_back();
    program.back().code = EC_END;
    return true;
}
