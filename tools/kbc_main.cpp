// dorva-kbc: placeholder until the rule-base compiler lands. `compile` with no rule files
// writes an empty knowledge base so that the program links.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "compile") == 0) {
    const char* out = nullptr;
    const char* function = "tutor_knowledge_base";
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
      else if (std::strcmp(argv[i], "--function") == 0 && i + 1 < argc) function = argv[++i];
    }
    if (!out) return 1;
    std::FILE* f = std::fopen(out, "w");
    if (!f) return 1;
    std::fprintf(f, "// generated\nnamespace dorva::knowledge { int %s_placeholder = 0; }\n",
                 function);
    std::fclose(f);
    return 0;
  }
  std::fprintf(stderr, "usage: dorva-kbc compile|run|dump ...\n");
  return 1;
}
