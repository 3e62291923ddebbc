-- Expression-heavy arithmetic, as arith.lua for LuaJIT (no // operator: x never goes
-- negative, so the floor of the quotient is the integer quotient).
local floor = math.floor
local x, j = 1, 0
while true do
  local i = 0
  while true do
    x = (x * 17 + i % 50 * 3 - floor(x / 7) + i % 9) % 1000
    i = i + 1
    if i == 30000 then break end
  end
  j = j + 1
  if j == 300 then break end
end
print(x)
