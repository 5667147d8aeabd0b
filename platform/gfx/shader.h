#pragma once
// One compiled shader stage and the programs linked from pairs of them.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/gfx/types.h"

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
    // Sets a uniform of `program`, which must be in use, unless the program already
    // holds exactly these values: a program keeps its uniforms from draw to draw, and
    // through WebGL every call costs a trip through the browser. `values` holds as many
    // floats as `kind` takes (a sampler's unit as values[0]). Location -1 is ignored.
    void setUniform(unsigned program, int location, UniformKind kind, const float* values);
    // How many uniform values were actually sent to GL (tests).
    std::size_t uniformsSent() const { return uniformsSent_; }

  private:
    struct SentUniform {
        UniformKind kind;
        std::array<float, 16> values;
    };
    struct Entry {
        unsigned program;
        std::uint64_t vertexId, pixelId;
        std::map<std::string, int, std::less<>> locations;
        std::unordered_map<int, SentUniform> sent; // by location
    };
    Entry* find(unsigned program);
    void erase(std::map<std::pair<std::uint64_t, std::uint64_t>, Entry>::iterator it);

    Device& device_;
    std::unique_ptr<Shader> fixedVertex_, fixedPixel_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Entry> programs_;
    std::unordered_map<unsigned, Entry*> byName_; // the same entries by program name
    std::size_t uniformsSent_ = 0;
};

} // namespace tarvo::gfx
