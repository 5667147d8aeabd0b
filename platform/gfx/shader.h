#pragma once
// One compiled shader stage and the programs linked from pairs of them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tarvo::gfx {

class Device;

enum class ShaderStage { Vertex, Pixel };

class Shader {
  public:
    // Compiles `body` (GLSL after the preamble) whose entry `entry` is called from the
    // generated main(): a void function for the vertex stage, a vec4 function for the
    // pixel stage. Null and the compiler's log in `log` on failure.
    static std::unique_ptr<Shader> compile(Device& device, ShaderStage stage, std::string_view body,
                                           std::string_view entry, std::string& log);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    ShaderStage stage() const { return stage_; }
    unsigned glName() const { return name_; }
    std::uint64_t id() const { return id_; }

  private:
    Shader(Device& device, ShaderStage stage, unsigned name, std::uint64_t id)
        : device_(device), stage_(stage), name_(name), id_(id) {}
    Device& device_;
    ShaderStage stage_;
    unsigned name_;
    std::uint64_t id_;
};

// Linked programs, one per (vertex stage, pixel stage) pair; null stands for the
// fixed-function stage.
class ProgramCache {
  public:
    explicit ProgramCache(Device& device);
    ~ProgramCache();
    unsigned get(Shader* vertex, Shader* pixel);
    void forget(const Shader* shader);
    void clear();
    // Uniform location by name, cached per program.
    int location(unsigned program, const char* name);

  private:
    struct Entry {
        unsigned program;
        std::uint64_t vertexId, pixelId;
        std::map<std::string, int, std::less<>> locations;
    };
    Device& device_;
    std::unique_ptr<Shader> fixedVertex_, fixedPixel_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Entry> programs_;
};

} // namespace tarvo::gfx
