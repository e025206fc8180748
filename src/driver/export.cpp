// export.cpp -- tolvek-export's command line, and the JSON text of a hypothesis.
// The writer is plain <cstdio>: the JSON is small and its shape fixed. Every number is the
// double the learner holds, written with the fewest digits that read back as that double, so
// that a threshold means in the JSON what it means to tolvek-apply.
#include "driver/export.h"

#include <getopt.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/settings.h"
#include "data/names.h"
#include "driver/companion.h"
#include "driver/importance.h"
#include "driver/main_flow.h"
#include "driver/output_file.h"
#include "learn/hypothesis_file.h"
#include "rules/grammar.h"
#include "rules/rule.h"

// The layout of the JSON (schema/halvik-rules.schema.json); a reader checks format and
// format_version before anything else.
static const char Format_name[] = "halvik-rules";
enum { FORMAT_VERSION = 1 };

// ORDER USAGE: one entry a line.
static const char *const Export_usage_lines[] = {
    "usage: tolvek-export [-o file] stem",
    "  write the rules the learner wrote to stem.hyp as one JSON document",
    "  (names from stem.names): classes, attributes with their kinds, values and importance,",
    "  the rules in order with their counts and conditions, the default rule, the release",
    "",
    "options are:",
    " -o, --output=file  write to file instead of standard output",
    " -h, --help         print this text and exit",
    "     --version      print the program's version and build and exit",
    "",
    "the document goes to standard output, messages to standard error.",
};
// "The document" in this text and in the fatal lines below is the JSON this program writes.
static_assert(std::size(Export_usage_lines) == 11);

void parse_export_command_line(int argc, char **argv, export_options_t *o) {
    *o = export_options_t{};
    enum { VERSION_OPTION = 256 };
    static const option Long_options[] = {{"output", required_argument, nullptr, 'o'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, VERSION_OPTION},
                                          {nullptr, 0, nullptr, 0}};
    opterr = 0;  // the messages are ours, on the diagnostics stream
    optind = 0;  // 0 starts getopt afresh
    for (int c; (c = getopt_long(argc, argv, ":o:h", Long_options, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            if (optarg[0] == '\0') fatal_error("option -o needs a file name");
            safe_free(o->output);
            o->output = copy_text(optarg);
            break;
        case 'h':
            for (const char *line : Export_usage_lines) std::printf("%s\n", line);
            end_program(0);
        case VERSION_OPTION:
            print_companion_version("tolvek-export");
            end_program(0);
        case ':':
            fatal_error("option -o needs a file name");
        default:
            companion_unknown_option("tolvek-export", argv);
        }
    }
    if (optind >= argc) companion_usage_error("tolvek-export", "no file stem given", "");
    o->stem = copy_text(argv[optind++]);
    if (optind < argc) companion_usage_error("tolvek-export", "unexpected argument ", argv[optind]);
}

void free_export_options(export_options_t *o) {
    safe_free(o->output);
    safe_free(o->stem);
    *o = export_options_t{};
}

// ---- JSON

void write_json_number(FILE *stream, double x) {
    char text[32];
    for (int p = 1; p <= 17; p++) {
        std::snprintf(text, sizeof text, "%.*g", p, x);
        if (p == 17 || std::strtod(text, nullptr) == x) break;
    }
    // -0 is a JSON number too; "%g" writes "-0", which reads back as -0.
    std::fputs(text, stream);
}

// Length of the UTF-8 sequence starting at s, or 0 when none starts there (overlong forms,
// surrogates and code points above U+10FFFF included).
static int utf8_length(const unsigned char *s) {
    unsigned c = s[0];
    int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n <= 1) return n;
    unsigned cp = c & (0x7Fu >> n);
    for (int i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3Fu);
    }
    static const unsigned Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// The first problem met while writing, kept for the caller.
static char Problem[600];

// A name as a JSON string: quote, backslash and control characters escaped. A name that is not
// UTF-8 cannot be a JSON string: it is noted as the problem and written as "".
static void write_json_string(FILE *stream, const char *text) {
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    for (const unsigned char *c = s; *c != '\0';) {
        int n = utf8_length(c);
        if (n == 0) {
            if (Problem[0] == '\0')
                std::snprintf(Problem, sizeof Problem, "the name %.500s is not UTF-8, which JSON needs",
                              text);
            std::fputs("\"\"", stream);
            return;
        }
        c += n;
    }
    std::fputc('"', stream);
    for (const unsigned char *c = s; *c != '\0'; c++) {
        if (*c == '"' || *c == '\\')
            std::fprintf(stream, "\\%c", *c);
        else if (*c < 0x20)
            std::fprintf(stream, "\\u%04x", *c);
        else
            std::fputc(*c, stream);
    }
    std::fputc('"', stream);
}

// A number of the JSON output; JSON has none for infinities and NaN (a hand-written "inf" in a
// hypothesis file), which are noted as the problem and written as 0.
static void write_finite(FILE *stream, double x, const char *what) {
    if (std::isfinite(x)) {
        write_json_number(stream, x);
        return;
    }
    if (Problem[0] == '\0') std::snprintf(Problem, sizeof Problem, "%s %g has no JSON number", what, x);
    std::fputc('0', stream);
}

// The kind words of the names file. ORDER ATTR_TYPES
static const char *const Kind_names[] = {"unknown", "symbolic", "continuous", "set", "ignore"};
static_assert(std::size(Kind_names) == ATTR_IGNORE + 1);

static void write_symbol_list(FILE *stream, const vec_t *symbols) {
    std::fputc('[', stream);
    for (int i = 0; i < vmax(symbols); i++) {
        if (i > 0) std::fputs(", ", stream);
        write_json_string(stream, (*vref(symbol_t *, symbols, i))->name);
    }
    std::fputc(']', stream);
}

static void write_attributes(FILE *stream, const concept_t *h) {
    int k = attr_count();
    double *share = static_cast<double *>(checked_calloc(static_cast<size_t>(k > 0 ? k : 1), sizeof(double)));
    attribute_importance(h, share);
    std::fputs("  \"attributes\": [", stream);
    for (int a = 0; a < k; a++) {
        const attr_def_t *d = attr_def(a);
        std::fputs(a > 0 ? ",\n    {\"name\": " : "\n    {\"name\": ", stream);
        write_json_string(stream, d->symbol->name);
        int type = d->type >= 0 && d->type <= ATTR_IGNORE ? d->type : ATTR_UNKNOWN;
        std::fprintf(stream, ", \"kind\": \"%s\"", Kind_names[type]);
        if (type == ATTR_SYMBOLIC || type == ATTR_SET) {
            std::fputs(", \"values\": ", stream);
            write_symbol_list(stream, d->values);
        }
        std::fputs(", \"importance\": ", stream);
        write_json_number(stream, share[a]);
        std::fputc('}', stream);
    }
    std::fputs(k > 0 ? "\n  ],\n" : "],\n", stream);
    safe_free(share);
}

// One condition: the attribute, the operator as the listing writes it, and its constant.
static void write_condition(FILE *stream, const gsym_t *g) {
    std::fputs("{\"attribute\": ", stream);
    write_json_string(stream, attr_name(g->attr));
    std::fprintf(stream, ", \"operator\": \"%s\", ", Op_read_texts[g->op]);
    const symbol_t *s = g->value.sym;
    if (g->symbol_set != nullptr) {
        std::fputs("\"symbols\": ", stream);
        write_symbol_list(stream, g->symbol_set);
    } else if (s == nullptr) {
        std::fputs("\"number\": ", stream);
        write_finite(stream, g->value.num, "the threshold");
    } else if (s->type == SYM_MISSING) {
        std::fputs("\"missing\": true", stream);
    } else if (s->type == SYM_WILDCARD) {
        std::fputs("\"any\": true", stream);
    } else if (s->type == SYM_ATTRIBUTE) {
        std::fputs("\"other_attribute\": ", stream);
        write_json_string(stream, s->name);
    } else {
        std::fputs("\"symbol\": ", stream);
        write_json_string(stream, s->name);
    }
    std::fputc('}', stream);
}

static void write_counts(FILE *stream, const symbol_t *cls, double p, double n) {
    std::fputs("{\"class\": ", stream);
    write_json_string(stream, cls->name);
    std::fputs(", \"p\": ", stream);
    write_finite(stream, p, "the count");
    std::fputs(", \"n\": ", stream);
    write_finite(stream, n, "the count");
}

const char *write_model_json(FILE *stream, const concept_t *h) {
    Problem[0] = '\0';
    std::fprintf(stream, "{\n  \"format\": \"%s\",\n  \"format_version\": %d,\n  \"release\": ", Format_name,
                 FORMAT_VERSION);
    write_json_string(stream, companion_release());
    std::fputs(",\n  \"classes\": [", stream);
    for (int c = 0; c < loaded_class_count(); c++) {
        if (c > 0) std::fputs(", ", stream);
        write_json_string(stream, vref(atom_t, loaded_classes(), c)->sym->name);
    }
    std::fputs("],\n", stream);
    write_attributes(stream, h);
    std::fputs("  \"rules\": [", stream);
    for (int r = 0; r < vmax(h->rules); r++) {
        const rule_t *rule = vref(rule_t, h->rules, r);
        std::fputs(r > 0 ? ",\n    " : "\n    ", stream);
        write_counts(stream, rule->cl, rule->p, rule->n);
        std::fputs(", \"conditions\": [", stream);
        const gsym_t *g = static_cast<const gsym_t *>(rule->antec->data);
        int written = 0;
        for (int i = 0; i < vmax(rule->antec); i++) {
            if (g[i].nonterm != nullptr) continue;
            if (written++ > 0) std::fputs(", ", stream);
            write_condition(stream, &g[i]);
        }
        std::fputs("]}", stream);
    }
    std::fputs(vmax(h->rules) > 0 ? "\n  ],\n  \"default\": " : "],\n  \"default\": ", stream);
    write_counts(stream, h->default_class.sym, h->default_p, h->default_n);
    std::fputs("}\n}\n", stream);
    return Problem[0] != '\0' ? Problem : nullptr;
}

// ---- the run

int run_export(export_options_t *o) {
    int short_suffix = shorten_stem(o->stem);
    char *names_file = join_texts(o->stem, short_suffix ? ".nam" : ".names");
    char *hyp_file = join_texts(o->stem, ".hyp");
    if (!load_names(names_file)) fatal_error("no classes and attributes from names file %s", names_file);
    int opened;
    concept_t *h = read_hypothesis_file(hyp_file, &opened);
    if (!opened) fatal_error("can't open hypothesis file %s", hyp_file);
    if (h == nullptr) fatal_error("hypothesis file %s does not fit the names", hyp_file);

    // The JSON is made whole first, so that a name JSON cannot hold stops the program before
    // a byte of it is written anywhere.
    FILE *doc = std::tmpfile();
    if (doc == nullptr) fatal_error("can't make a temporary file for the document");
    const char *problem = write_model_json(doc, h);
    if (problem != nullptr) fatal_error("%s: %s", hyp_file, problem);

    pending_file_t file;
    const char *inputs[] = {names_file, hyp_file};
    FILE *stream = open_result(&file, o->output, inputs, std::size(inputs), stdout);
    std::rewind(doc);
    char buffer[8192];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, doc)) > 0;) std::fwrite(buffer, 1, n, stream);
    if (std::ferror(doc)) fatal_error("can't read back the document's temporary file");
    std::fclose(doc);
    if (o->output != nullptr) commit_pending(&file);

    free_read_hypothesis(h);
    safe_free(names_file);
    safe_free(hyp_file);
    return 0;
}
