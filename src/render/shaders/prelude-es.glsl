#version 300 es
// The browser build's prelude (WebGL 2): GLSL ES 3.00 leaves floats, integers
// and shadow samplers without a default precision in fragment shaders, and the
// light grid's lamp numbers need more than lowp's eight bits.
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp sampler2DShadow;
