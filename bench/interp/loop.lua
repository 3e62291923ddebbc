-- Counted loops: 1000 times count a variable from 0 to 30000.
local j = 0
while true do
  local i = 0
  while true do
    i = i + 1
    if i == 30000 then break end
  end
  j = j + 1
  if j == 1000 then print(i + j) break end
end
