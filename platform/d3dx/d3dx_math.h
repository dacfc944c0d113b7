// The matrix helpers of the D3DX utility library: 4 x 4 matrices of 16 floats in row-major order,
// used with row vectors (a point transforms as p' = p * M, the translation in the fourth row),
// right-handed look-at and perspective with depth mapped to 0..1.
#pragma once

struct D3DXVECTOR3 {
  float x, y, z;
};

struct D3DXMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};

static_assert(sizeof(D3DXMATRIX) == 64, "a matrix is 16 packed floats");

// The general inverse. Null, with out untouched, when the matrix is singular (determinant 0 or not
// finite); otherwise out, and the determinant through `determinant` when it is not null.
// out may be the same object as m.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);

// View matrix looking from eye to at: z axis = normalize(eye - at), x = normalize(up x z),
// y = z x x; rows x, y, z as columns, translation (-x.eye, -y.eye, -z.eye).
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up);

// Projection with vertical field of view fovy (radians): y scale = cot(fovy / 2),
// x scale = y scale / aspect, _33 = zf / (zn - zf), _34 = -1, _43 = zn * zf / (zn - zf).
D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
